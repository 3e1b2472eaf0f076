// Loading and unloading scenes of 10 k, 100 k and 1 M objects: both must grow linearly with the
// object count. "Roots" places every object at the top level, "Wide" under one parent.
#include <benchmark/benchmark.h>

#include <string>

#include "host/Engine.h"

namespace {

// Builds the scene as JSON text, so the benchmarks can make it once, ahead of the timed loop. With
// n = 2 and wide false, o0 and o1 stand in the top-level array; with wide true they stand in
// Parent's children array, which the extra "]}" closes before the outer one.
std::string SceneText(int n, bool wide) {
    std::string s = R"({"objects": [)";
    if (wide) s += R"({"name": "Parent", "children": [)";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        s += R"({"name": "o)" + std::to_string(i) + R"(", "position": [1, 2, 3]})";
    }
    if (wide) s += "]}";
    s += "]}";
    return s;
}

constexpr const char* kEmpty = R"({"objects": []})";

// Times the load alone: the empty scene goes in while the clock is stopped, so the next pass does
// not pay for clearing the big one.
void Load(benchmark::State& state, bool wide) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = SceneText(n, wide);
    hp::EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    hp::Engine engine(eo);
    for (auto _ : state) {
        engine.Rt().LoadSceneFromText("big", text, "big.json");
        state.PauseTiming();
        engine.Rt().LoadSceneFromText("empty", kEmpty, "empty.json");
        state.ResumeTiming();
    }
    // Counts objects, so linear growth shows as a roughly equal rate at each size. The extra
    // Parent of the wide scene is not counted.
    state.SetItemsProcessed(state.iterations() * n);
}

// The reverse of Load: filling the scene is off the clock, and the measured swap includes loading
// the empty one.
void Unload(benchmark::State& state, bool wide) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = SceneText(n, wide);
    hp::EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    hp::Engine engine(eo);
    for (auto _ : state) {
        state.PauseTiming();
        engine.Rt().LoadSceneFromText("big", text, "big.json");
        state.ResumeTiming();
        engine.Rt().LoadSceneFromText("empty", kEmpty, "empty.json");  // the unload of "big"
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_LoadRoots(benchmark::State& s) { Load(s, false); }
void BM_UnloadRoots(benchmark::State& s) { Unload(s, false); }
void BM_LoadWide(benchmark::State& s) { Load(s, true); }
void BM_UnloadWide(benchmark::State& s) { Unload(s, true); }

}  // namespace

// A fixed count of three keeps the library from choosing its own number of passes for each size.
#define HP_SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)
BENCHMARK(BM_LoadRoots) HP_SIZES;
BENCHMARK(BM_UnloadRoots) HP_SIZES;
BENCHMARK(BM_LoadWide) HP_SIZES;
BENCHMARK(BM_UnloadWide) HP_SIZES;

BENCHMARK_MAIN();
