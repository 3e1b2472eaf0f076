// Cost of one frame: 10,000 scripts with no per-frame hook, with an empty per-frame hook, and
// 10,000 routines waiting on the next frame, against an empty loop. Counts heap allocations per
// frame, by operator new and by malloc (there should be none in steady state).
#include <benchmark/benchmark.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/Engine.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

#include "bench/AllocCount.h"

namespace hp {

class QuietScript : public SceneScript {};

class EmptyScript : public SceneScript {
public:
    int updates = 0;
    void Update() override { benchmark::DoNotOptimize(this); }
};

class RoutineScript : public SceneScript {
public:
    int resumed = 0;
    void Start() override { StartRoutine(Loop()); }
    Routine Loop() {
        while (true) {
            co_await NextFrame{};
            ++resumed;
        }
    }
};

template <class T>
void FrameWith(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    Runtime& rt = engine.Rt();
    for (int i = 0; i < n; ++i) rt.CreateObject("o")->AddComponent<T>();
    rt.RunFrames(3);  // starts, first waits, warm caches
    uint64_t a0 = Allocs();
    uint64_t frames = 0;
    for (auto _ : state) {
        rt.Frame();
        ++frames;
    }
    uint64_t allocs = Allocs() - a0;
    state.counters["ns_per_script"] = benchmark::Counter(
        static_cast<double>(frames) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
}

void BM_FrameEmptyLoop(benchmark::State& s) { FrameWith<QuietScript>(s); }
void BM_FrameNoHooks(benchmark::State& s) { FrameWith<QuietScript>(s); }
void BM_FrameEmptyUpdates(benchmark::State& s) { FrameWith<EmptyScript>(s); }
void BM_FrameNextFrameRoutines(benchmark::State& s) { FrameWith<RoutineScript>(s); }

// 600 frames of the town while the player walks, aims, fires and crouches, after 26 seconds of the
// same (every buffer has had its first use, the opening orders are over): not one allocation may
// happen.
void BM_TownPlay(benchmark::State& state) {
    for (auto _ : state) {
        EngineOptions eo;
        eo.contentDir = HP_CONTENT_DIR;
        eo.inputFile = std::string(HP_CONTENT_DIR) + "/../tests/data/town/walk-aim-fire-crouch.json";
        Engine engine(eo);
        Runtime& rt = engine.Rt();
        rt.LoadSceneNow("town");
        rt.RunFrames(1560);  // past the opening orders, and a round of each move
        void* warm[1];
        backtrace(warm, 1);  // its first call loads what it needs
        if (const char* t = std::getenv("HP_ALLOC_TRACE")) g_traceLeft = std::atoi(t);
        const uint64_t a0 = Allocs(), n0 = g_news.load();
        rt.RunFrames(600);
        g_traceLeft = 0;
        const uint64_t allocs = Allocs() - a0, news = g_news.load() - n0;
        state.counters["allocs_in_600_frames"] = static_cast<double>(allocs);
        state.counters["by_new"] = static_cast<double>(news);
        state.counters["by_malloc"] = static_cast<double>(allocs - news);
        std::fprintf(stderr, "town play: %llu allocations in 600 frames (%llu by operator new)\n",
                     static_cast<unsigned long long>(allocs), static_cast<unsigned long long>(news));
        if (allocs) state.SkipWithError("the town allocated while playing (HP_ALLOC_TRACE=N shows where)");
    }
}

BENCHMARK(BM_TownPlay)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameEmptyLoop)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameNoHooks)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEmptyUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameNextFrameRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace hp

BENCHMARK_MAIN();
