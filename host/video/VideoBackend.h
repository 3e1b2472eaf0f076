#pragma once
// Where clips are opened. The null backend of headless runs reads only a clip's header (its
// length and size) and draws nothing; the FFmpeg backend decodes on a worker thread. Both give a
// player the same clock, so a headless run plays, ends and loops a clip exactly as a window does.

#include <memory>
#include <string>

#include "platform/Video.h"

namespace hp {

// What the header of a clip says.
struct VideoInfo {
    double length = 0;  // seconds
    int width = 0;
    int height = 0;
    double frameRate = 0;
    long long frameCount = 0;  // as the container states it; 0 when it does not
};

// A clip opened for one player.
struct VideoPlayer::Stream {
    virtual ~Stream() = default;
    // Shows in `target` the newest decoded frame due at `played` real seconds since Play
    // (counted across loops). Never waits for the decoder.
    virtual void Present(double played, RenderTexture* target) = 0;
};

class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    // Opens `clip` for a player that draws into a texture of `width` × `height` (0: the clip's own
    // size). None, with `error` saying why, when the file is missing or cannot be read.
    virtual std::shared_ptr<VideoPlayer::Stream> Open(const VideoClip& clip, int width, int height, bool loop,
                                                      VideoInfo& info, std::string& error) = 0;
};

// Headless: the clock without pictures.
class NullVideoBackend : public VideoBackend {
public:
    std::shared_ptr<VideoPlayer::Stream> Open(const VideoClip& clip, int width, int height, bool loop,
                                              VideoInfo& info, std::string& error) override;
};

}  // namespace hp
