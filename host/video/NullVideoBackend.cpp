#include "host/video/FfmpegDecoder.h"
#include "host/video/Mp4Header.h"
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
    // would in a window. Our plain clips are read without loading the decoder; whatever the
    // small reader is not sure of (a damaged file too) goes to the decoder, with its messages.
    if (!ReadMp4Header(clip.Path(), info) && !FfmpegDecoder::Probe(clip.Path(), info, error)) return nullptr;
    return std::make_shared<ClockOnly>();
}

}  // namespace hp
