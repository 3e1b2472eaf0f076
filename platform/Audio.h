#pragma once
// Sound: clips, sources that play them, and the listener's global volume.
//
// Sound plays in real time: the time scale does not slow it (a paused game keeps its music),
// only a source's pitch does. A non-looping source stops by itself when its clip has played
// to the end. Every Play, PlayOneShot, Stop, Pause and UnPause that changes what a source
// plays writes an `audio` trace event (`op`, `object`, `clip`).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

// A sound, shared by every source that plays it. None when default-made.
class AudioClip {
public:
    AudioClip() = default;

    // content/sounds/NAME.wav (NAME may end in ".wav"); none, with `error` set, when the file
    // is missing or not a WAV file this engine reads (PCM 8, 16, 24, 32 bits or float).
    static AudioClip Load(std::string_view name, std::string* error = nullptr);
    // Made in memory: a sine tone, or silence, of the given length.
    static AudioClip Tone(std::string name, float frequency, float seconds, float amplitude = 0.5f,
                          int sampleRate = 44100);
    static AudioClip Silence(std::string name, float seconds, int sampleRate = 44100);
    // Interleaved 16-bit samples.
    static AudioClip FromSamples(std::string name, std::vector<int16_t> samples, int channels, int frequency);

    explicit operator bool() const { return _d != nullptr; }
    bool operator==(const AudioClip& o) const { return _d == o._d; }

    const std::string& Name() const;
    float Length() const;  // seconds
    int Channels() const;
    int Frequency() const;  // samples a second
    int SampleFrames() const;
    const std::vector<int16_t>& Samples() const;  // interleaved

private:
    struct Data;
    static AudioClip Deferred(std::string name, size_t frames, int sampleRate,
                              std::function<void(std::vector<int16_t>&)> fill);
    std::shared_ptr<const Data> _d;
};

// A clip in a scene file: a name in content/sounds, {"tone": Hz, "length": s, "name": ..},
// {"silence": s, "name": ..}, or null.
template <>
struct FieldCodec<AudioClip> {
    static const char* Expected() {
        return "a sound: the name of a file in content/sounds, {\"tone\": Hz, \"length\": seconds} or "
               "{\"silence\": seconds}";
    }
    static bool Read(const FieldValue& v, AudioClip& out, FieldError& err);
};

// Plays clips at its object's position.
class AudioSource : public Component {
public:
    bool loop = false;
    bool playOnAwake = true;  // starts playing whenever it is enabled, if it has a clip
    bool mute = false;
    float spatialBlend = 0.0f;  // 0 everywhere alike, 1 from its position
    float minDistance = 1.0f;
    float maxDistance = 500.0f;

    const AudioClip& Clip() const { return _clip; }
    // A different clip stops what the source plays.
    void SetClip(AudioClip clip);
    float Volume() const { return _volume; }
    void SetVolume(float v);  // kept within 0..1
    float Pitch() const { return _pitch; }
    void SetPitch(float p);  // -3..3; the speed of playback

    // From the start (again) of the clip; nothing without a clip.
    void Play();
    // Stops the clip and every one-shot; the play position goes back to 0.
    void Stop();
    void Pause();
    void UnPause();
    // Plays `clip` once over whatever the source plays, without changing its clip.
    void PlayOneShot(const AudioClip& clip, float volumeScale = 1.0f);

    // True while the clip plays (not paused) or a one-shot is still sounding.
    bool IsPlaying() const;
    bool IsPaused() const { return _paused; }
    // The play position in the clip, seconds.
    float Time() const { return _time; }
    void SetTime(float seconds);

    // Plays `clip` once at `position` from a new object that goes when the clip has played.
    static void PlayClipAtPoint(const AudioClip& clip, Vec3 position, float volume = 1.0f);

    // Moves playback on by `realDt` seconds (the audio service, once a frame).
    void Advance(float realDt);
    bool DestroyWhenDone() const { return _destroyWhenDone; }
    struct OneShot {
        AudioClip clip;
        float volumeScale;
        float elapsed;
    };
    const std::vector<OneShot>& OneShots() const { return _oneShots; }
    // Bumped whenever what it plays changes, for backends that mirror the state.
    uint32_t Version() const { return _version; }

    // Every live source, in the order they woke.
    static const std::vector<AudioSource*>& All();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~AudioSource() override;

private:
    void Emit(std::string_view op, const AudioClip& clip, bool oneShot = false) const;
    void Unlist();
    AudioClip _clip;
    float _volume = 1.0f;
    float _pitch = 1.0f;
    float _time = 0.0f;
    bool _playing = false;
    bool _paused = false;
    bool _destroyWhenDone = false;
    bool _listed = false;
    uint32_t _version = 0;
    std::vector<OneShot> _oneShots;
};

// Where sound is heard from (on the camera), and the global volume of all sound.
class AudioListener : public Component {
public:
    static float Volume();
    static void SetVolume(float v);  // kept within 0..1; lasts for the whole run
    static bool Paused();
    static void SetPaused(bool p);  // stops all playback moving on
    // The enabled listener of the scene, if any.
    static AudioListener* Current();
};

}  // namespace hp
