#pragma once
// Decodes clips for real: each playing clip has a worker thread that fills a small queue of
// converted frames ahead of the player's clock; the frame thread only takes the frame that is due.

#include "host/video/VideoBackend.h"

namespace hp {

class FfmpegVideoBackend : public VideoBackend {
public:
    // Frames decoded ahead of the one on show.
    static constexpr int kQueueFrames = 4;

    // With `waitForFrames` the frame waits for the picture that is due (a headless run steps
    // faster than real time, and its pictures must not depend on how busy the machine is); a
    // window never waits.
    explicit FfmpegVideoBackend(bool waitForFrames = false) : _waitForFrames(waitForFrames) {}

    std::shared_ptr<VideoPlayer::Stream> Open(const VideoClip& clip, int width, int height, bool loop,
                                              VideoInfo& info, std::string& error) override;

private:
    bool _waitForFrames;
};

}  // namespace hp
