#pragma once
// Video: clips (files in content/videos), players that show a clip in a render texture, and
// render textures that an interface image can show and a script can clear.
//
// A player runs on real time: the time scale does not slow it. Its clock moves on by the frame's
// real time step while it plays; a clip that does not loop stops by itself at its end. Frames are
// decoded away from the frame thread, so a slow decoder shows an older frame, never a late frame.
// A clip that is missing or cannot be read writes one log line when it is played, and the player
// behaves as if the clip had ended at once. Every Play and Stop writes a `video` trace event
// (`op` play, stop or end, `object`, `clip`).
//
//   player->clip = briefClip;
//   player->Play();
//   ...
//   RenderTarget::SetActive(player->targetTexture.Get());
//   RenderTarget::Clear(true, true, Color::Black());
//   RenderTarget::SetActive(nullptr);

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color32.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

// A video by name: content/videos/NAME.mp4 (NAME may carry its own extension). None when
// default-made. Nothing is read until the clip is played.
class VideoClip {
public:
    VideoClip() = default;
    // Fails (none, `error` set) only for a name with a path separator or "..".
    static VideoClip Named(std::string_view name, std::string* error = nullptr);

    explicit operator bool() const { return _d != nullptr; }
    bool operator==(const VideoClip& o) const { return _d == o._d; }

    const std::string& Name() const;
    // The file the name stands for, in the content folder of the run that named it.
    const std::string& Path() const;

private:
    struct Data;
    std::shared_ptr<const Data> _d;
};

// A clip in a scene file: the name of a file in content/videos, or null.
template <>
struct FieldCodec<VideoClip> {
    static const char* Expected() { return "a video: the name of a file in content/videos, or null"; }
    static bool Read(const FieldValue& v, VideoClip& out, FieldError& err);
};

// An image the engine draws into: RGBA, 8 bits a channel, rows from the top. An interface
// image whose `texture` names it shows it. Its pixels exist from the moment it wakes.
class RenderTexture : public Component {
public:
    int width = 256;
    int height = 256;
    int depth = 24;  // bits of depth buffer a renderer gives it; 0 none

    const std::vector<uint8_t>& Pixels() const { return _pixels; }
    Color32 GetPixel(int x, int y) const;  // x from the left, y from the top; clear outside
    // Fills the colour with `c`; depth holds nothing a script could read.
    void ClearColor(Color c);
    // Swaps in a whole frame of width × height × 4 bytes (a decoder's buffer gets the old one).
    // False, and nothing changed, when the buffer has another size.
    bool SwapPixels(std::vector<uint8_t>& frame);
    // Bumped whenever the pixels change, so a renderer uploads only new ones.
    uint32_t Version() const { return _version; }

    // Makes the pixels fit a changed width or height (cleared); done by every write.
    void EnsureSize();

    void Awake() override;

private:
    std::vector<uint8_t> _pixels;
    uint32_t _version = 0;
};

// The render target that clears go to: none means the screen.
struct RenderTarget {
    static RenderTexture* Active();
    static void SetActive(RenderTexture* rt);
    // Clears the active target's colour and/or depth. The screen is cleared by the renderer each
    // frame anyway, so with no active target this does nothing.
    static void Clear(bool clearDepth, bool clearColor, Color color);
};

// Plays a clip into its target texture.
class VideoPlayer : public Component {
public:
    VideoClip clip;
    Ref<RenderTexture> targetTexture;
    bool isLooping = false;
    bool playOnAwake = false;  // starts playing when enabled, if it has a clip

    // From the start of the clip; playing already, nothing changes. With a clip that cannot be
    // read: one log line, and the player stays stopped.
    void Play();
    // Stops and goes back to the start; the texture keeps the last frame shown.
    void Stop();
    bool IsPlaying() const { return _playing; }
    // Seconds into the clip.
    double Time() const { return _time; }
    // The clip's length in seconds, once it has been opened; 0 before.
    double Length() const { return _length; }
    // The clip's own frame size, once opened.
    int ClipWidth() const { return _clipWidth; }
    int ClipHeight() const { return _clipHeight; }

    // For the video service: the player's open stream, its clock and its end.
    struct Stream;
    Stream* OpenStream() const { return _stream.get(); }
    void Advance(double realDt);
    // Every live player, in the order they woke.
    static const std::vector<VideoPlayer*>& All();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~VideoPlayer() override;

private:
    void Emit(std::string_view op) const;
    void Close();
    void Unlist();
    std::shared_ptr<Stream> _stream;
    double _time = 0;
    double _length = 0;
    double _played = 0;  // real seconds since Play, across loops
    int _clipWidth = 0;
    int _clipHeight = 0;
    bool _playing = false;
    bool _listed = false;
};

}  // namespace hp
