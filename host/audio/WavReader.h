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
    std::vector<int16_t> samples;  // interleaved
};

class WavReader {
public:
    // False with `error` saying what is wrong.
    static bool ReadFile(const std::string& path, WavData& out, std::string& error);
    static bool Read(const std::vector<uint8_t>& bytes, WavData& out, std::string& error);
    static bool Read(std::span<const uint8_t> bytes, WavData& out, std::string& error);
};

}  // namespace hp
