// Input timelines: any bytes give a timeline or one InputTimelineError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/input/InputTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        hp::InputTimeline::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const hp::InputTimelineError&) {}
    return 0;
}
