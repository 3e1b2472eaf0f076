// Sound files: any bytes are read as a sound or refused with a reason, and a sound read holds
// whole frames of its channels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/audio/WavReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hp::WavData w;
    std::string error;
    if (hp::WavReader::Read(std::vector<uint8_t>(data, data + size), w, error)) {
        if (w.channels < 1 || w.channels > 8 || w.sampleRate < 1000) std::abort();
        if (w.samples.size() % static_cast<size_t>(w.channels) != 0) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
