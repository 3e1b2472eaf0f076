// Scene loads and whole runs: the town loaded with its navigation mesh built, found in memory (a
// reload in the same run) and found in the cache folder (the next run); the scripted mission and
// the road loop played headless, as times faster than real time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/Engine.h"
#include "host/navigation/NavMeshCache.h"
#include "platform/Navigation.h"

namespace hp {
namespace {

struct CacheFolder {
    CacheFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hp-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~CacheFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

enum class From { Built, Memory, File };

void TownLoad(benchmark::State& state, From from) {
    CacheFolder folder;
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    eo.cacheDir = from == From::File ? folder.path.string() : std::string();
    Engine engine(eo);
    Runtime& rt = engine.Rt();
    NavMeshCache::ClearMemory();  // an earlier run of this benchmark must not spare the file
    rt.LoadSceneNow("town");
    if (!NavMesh::HasMesh()) {
        state.SkipWithError("the town has no navigation mesh");
        return;
    }
    const NavMeshCache::Counts before = NavMeshCache::Stats();
    for (auto _ : state) {
        if (from != From::Memory) NavMeshCache::ClearMemory();
        rt.LoadSceneNow("town");
        benchmark::DoNotOptimize(NavMesh::HasMesh());
    }
    const NavMeshCache::Counts& after = NavMeshCache::Stats();

    const double n = static_cast<double>(state.iterations());
    state.counters["builds"] = (after.builds - before.builds) / n;
    state.counters["memory_hits"] = (after.memoryHits - before.memoryHits) / n;
    state.counters["file_hits"] = (after.fileHits - before.fileHits) / n;
    state.counters["damaged"] = (after.damaged - before.damaged) / n;
}

void BM_TownLoad_MeshBuilt(benchmark::State& s) { TownLoad(s, From::Built); }
void BM_TownLoad_MeshFromMemory(benchmark::State& s) { TownLoad(s, From::Memory); }
void BM_TownLoad_MeshFromFile(benchmark::State& s) { TownLoad(s, From::File); }

// A whole headless run of an input timeline, from the start of the game.
void Run(benchmark::State& state, const char* scene, const char* input, int frames) {
    auto play = [&] {
        EngineOptions eo;
        eo.contentDir = HP_CONTENT_DIR;
        eo.inputFile = std::string(HP_CONTENT_DIR) + "/../" + input;
        Engine engine(eo);
        engine.Rt().LoadSceneNow(scene);
        engine.Rt().RunFrames(frames);
    };
    // The first run of the process builds the navigation meshes, later ones find them in memory
    // (as a player's later starts find them in the cache folder): one untimed run first, so the
    // figure is the mission's and not that one-time build's (BM_TownLoad_MeshBuilt has it).
    play();
    for (auto _ : state) play();
    // Played seconds per second of wall time.
    state.counters["x_real_time"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * frames / 60.0, benchmark::Counter::kIsRate);
}

void BM_MissionRun(benchmark::State& s) { Run(s, "menu", "tests/data/mission/new-game-to-menu.json", 1740); }
void BM_RoadLoopRun(benchmark::State& s) { Run(s, "road-loop", "tests/data/road_loop/lap.json", 2100); }

BENCHMARK(BM_TownLoad_MeshBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownLoad_MeshFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownLoad_MeshFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MissionRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadLoopRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hp

BENCHMARK_MAIN();
