// The main menu's street: the cost of one frame with its passers-by, officers, police lights and
// camera running (after the music has started), with heap allocations per frame; and the cost of
// decoding one frame of the briefing clip, as the video worker does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/video/FfmpegDecoder.h"

#include "bench/AllocCount.h"

namespace hp {

void BM_MenuStreetFrame(benchmark::State& state) {
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    Runtime& rt = engine.Rt();
    rt.LoadSceneNow("menu");
    rt.RunFrames(60 * 6);  // past the music's delay, everyone on their way
    const uint64_t a0 = Allocs();
    uint64_t frames = 0;
    for (auto _ : state) {
        rt.Frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(Allocs() - a0) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_MenuStreetFrame)->Unit(benchmark::kMicrosecond);

void BM_DecodeBriefingFrame(benchmark::State& state) {
    std::string error;
    auto decoder = FfmpegDecoder::Open(HP_CONTENT_DIR "/videos/briefing.mp4", error);
    if (!decoder) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint8_t> rgba;
    double t = 0;
    for (auto _ : state) {
        if (!decoder->Next(320, 180, rgba, t, error)) {
            state.PauseTiming();
            decoder->Rewind();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_DecodeBriefingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace hp

BENCHMARK_MAIN();
