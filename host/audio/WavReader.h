#pragma once
// Reads WAV files (RIFF WAVE: PCM 8, 16, 24 or 32 bits, IEEE float 32 or 64 bits, plain or
// extensible format) into interleaved 16-bit samples.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hp {

struct WavData {
    int channels = 0;
    int sampleRate = 0;
    size_t frames = 0;             // one sample of each channel
    std::vector<int16_t> samples;  // interleaved; empty after ReadFileHeader
};

class WavReader {
public:
    // False with `error` saying what is wrong.
    static bool ReadFile(const std::string& path, WavData& out, std::string& error);
    // Every check of ReadFile, and the channels, rate and frames, without reading the samples.
    static bool ReadFileHeader(const std::string& path, WavData& out, std::string& error);
    static bool Read(const std::vector<uint8_t>& bytes, WavData& out, std::string& error);
    static bool Read(std::span<const uint8_t> bytes, WavData& out, std::string& error);
};

}  // namespace hp
