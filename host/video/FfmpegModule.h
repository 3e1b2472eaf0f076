#pragma once
// What the video decoder module (harbor-patrol-ffmpeg.so, built beside the game) gives the engine.
// The module alone links FFmpeg, so a process loads FFmpeg's hundred-odd libraries only when it
// decodes a clip. Both sides are built together; the version guards against a stale module.

#include <cstdint>
#include <string>
#include <vector>

#include "host/video/VideoBackend.h"

namespace hp {

struct FfmpegModule {
    static constexpr int kVersion = 1;
    int version = kVersion;
    size_t size = sizeof(FfmpegModule);
    // A decoder for the file, or none with `error`.
    void* (*open)(const std::string& path, std::string& error) = nullptr;
    void (*close)(void* decoder) = nullptr;
    bool (*probe)(const std::string& path, VideoInfo& info, std::string& error) = nullptr;
    const VideoInfo& (*info)(const void* decoder) = nullptr;
    bool (*next)(void* decoder, int width, int height, std::vector<uint8_t>& rgba, double& seconds,
                 std::string& error) = nullptr;
    bool (*rewind)(void* decoder) = nullptr;
};

}  // namespace hp

// The module's one exported symbol.
extern "C" const hp::FfmpegModule* hp_ffmpeg_module();
