#pragma once
// One clip read with FFmpeg (libavformat, libavcodec, libswscale): its header, and its frames
// one after another as RGBA pictures of a chosen size. Not thread-safe: one thread uses it.
// FFmpeg lives in the video decoder module, loaded on the first use; when it cannot be loaded,
// opening a clip fails with a message that says why.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/video/VideoBackend.h"

namespace hp {

class FfmpegDecoder {
public:
    ~FfmpegDecoder();
    // Opens the file and its first video stream; none, with `error`, when it cannot be read.
    static std::unique_ptr<FfmpegDecoder> Open(const std::string& path, std::string& error);
    // The header alone (length, size, rate); false with `error` when the file cannot be read.
    static bool Probe(const std::string& path, VideoInfo& info, std::string& error);

    const VideoInfo& Info() const;
    // Decodes the next frame into `rgba` (resized to width × height × 4, rows from the top) and
    // its time in seconds from the start. False at the end of the clip, or with `error` set when
    // the stream is damaged. A width or height of 0 takes the clip's own.
    bool Next(int width, int height, std::vector<uint8_t>& rgba, double& seconds, std::string& error);
    // Back to the first frame.
    bool Rewind();
    // Loads the module now (a window does it at start, off the frame thread, so the first clip
    // does not wait for it). False with `error` when it cannot be loaded.
    static bool LoadModule(std::string& error);

private:
    FfmpegDecoder() = default;
    void* _decoder = nullptr;
};

}  // namespace hp
