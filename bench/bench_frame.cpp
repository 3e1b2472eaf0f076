// Cost of one frame: 10,000 scripts with an empty per-frame hook, and 10,000 routines waiting
// on the next frame. Counts heap allocations per frame (there should be none in steady state).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "host/Engine.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace {
std::atomic<uint64_t> g_allocs{0};
}

void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace hp {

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
    uint64_t a0 = g_allocs.load();
    uint64_t frames = 0;
    for (auto _ : state) {
        rt.Frame();
        ++frames;
    }
    uint64_t allocs = g_allocs.load() - a0;
    state.counters["ns_per_script"] = benchmark::Counter(
        static_cast<double>(frames) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
}

void BM_FrameEmptyUpdates(benchmark::State& s) { FrameWith<EmptyScript>(s); }
void BM_FrameNextFrameRoutines(benchmark::State& s) { FrameWith<RoutineScript>(s); }

BENCHMARK(BM_FrameEmptyUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameNextFrameRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace hp

BENCHMARK_MAIN();
