#pragma once
// Decodes clips for real: each playing clip has a worker thread that fills a small queue of
// converted frames ahead of the player's clock; the frame thread only takes the frame that is due.

#include <thread>

#include "host/video/VideoBackend.h"

namespace hp {

class FfmpegVideoBackend : public VideoBackend {
public:
    // Frames decoded ahead of the one on show.
    static constexpr int kQueueFrames = 4;

    // With `waitForFrames` the frame waits for the picture that is due (a headless run steps
    // faster than real time, and its pictures must not depend on how busy the machine is); a
    // window never waits.
    // The decoder's libraries load on a worker meanwhile, so the first clip does not wait for them.
    explicit FfmpegVideoBackend(bool waitForFrames = false);
    ~FfmpegVideoBackend() override;

    std::shared_ptr<VideoPlayer::Stream> Open(const VideoClip& clip, int width, int height, bool loop,
                                              VideoInfo& info, std::string& error) override;

private:
    bool _waitForFrames;
    std::thread _loading;
};

}  // namespace hp
