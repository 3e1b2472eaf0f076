#include "host/video/FfmpegDecoder.h"
#include "host/video/VideoBackend.h"

namespace hp {
namespace {
struct ClockOnly final : VideoPlayer::Stream {
    void Present(double, RenderTexture*) override {}
};
}  // namespace

std::shared_ptr<VideoPlayer::Stream> NullVideoBackend::Open(const VideoClip& clip, int, int, bool,
                                                            VideoInfo& info, std::string& error) {
    // Only the header: a headless run knows the clip's length, and a broken file fails here as it
    // would in a window.
    if (!FfmpegDecoder::Probe(clip.Path(), info, error)) return nullptr;
    return std::make_shared<ClockOnly>();
}

}  // namespace hp
