// Scene loads and whole runs: the town loaded with its navigation mesh built, found in memory (a
// reload in the same run) and found in the cache folder (the next run); the scripted mission and
// the road loop played headless, as times faster than real time, with where the time went.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "host/Engine.h"
#include "host/navigation/NavMeshCache.h"
#include "host/scene/ContentCache.h"
#include "host/scene/SceneLoader.h"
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

// The town's scene file and prefabs read and checked as a process's first load does (no earlier
// reading to find), without building the scene.
void BM_TownRead_First(benchmark::State& state) {
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    for (auto _ : state) {
        ContentCache::Shared().Clear();
        SceneLoader loader(engine.Rt());
        benchmark::DoNotOptimize(loader.ParseScene("town"));
    }
}

// Where a whole run's time goes, in seconds: the engine's start and end, each load's steps as the
// load observer reports them (read and check, the old scene's teardown, the build, the services'
// preparation), and the frames (the rest).
struct RunSplit {
    double start = 0, parse = 0, unload = 0, build = 0, services = 0, frames = 0, end = 0;
    int loads = 0;
};

// A whole headless run of an input timeline, from the start of the game.
// `firstRead`: every run reads the scene and prefab files afresh, as the first start of a process
// does; otherwise later runs find them read and checked (as an engine made again in the same
// process does). `cacheFolder`: with a cache folder, as a player's starts after the first have it
// (the scenes read and checked by the untimed first run are found there).
void Run(benchmark::State& state, const char* scene, const char* input, int frames, bool firstRead = false,
         bool cacheFolder = false) {
    using Clock = std::chrono::steady_clock;
    RunSplit split;
    CacheFolder folder;
    auto play = [&](RunSplit* out) {
        if (firstRead) ContentCache::Shared().Clear();
        const auto t0 = Clock::now();
        EngineOptions eo;
        eo.contentDir = HP_CONTENT_DIR;
        if (cacheFolder) eo.cacheDir = folder.path.string();
        eo.inputFile = std::string(HP_CONTENT_DIR) + "/../" + input;
        auto engine = std::make_unique<Engine>(eo);
        const auto t1 = Clock::now();
        double loading = 0;
        if (out) {
            // Each report closes the step that began at the one before it.
            auto last = Clock::now();
            float lastP = 0;
            engine->Rt().SetLoadObserver([out, &last, &lastP, &loading](const std::string&, float p) {
                const auto now = Clock::now();
                const double dt = std::chrono::duration<double>(now - last).count();
                if (p > 0) {
                    double& step = lastP < 0.2f   ? out->parse
                                   : lastP < 0.3f ? out->unload
                                   : lastP < 0.6f ? out->build
                                                  : out->services;
                    step += dt;
                    loading += dt;
                } else {
                    ++out->loads;
                }
                last = now;
                lastP = p;
            });
        }
        engine->Rt().LoadSceneNow(scene);
        engine->Rt().RunFrames(frames);
        const auto t2 = Clock::now();
        engine.reset();
        const auto t3 = Clock::now();
        if (out) {
            out->start += std::chrono::duration<double>(t1 - t0).count();
            out->frames += std::chrono::duration<double>(t2 - t1).count() - loading;
            out->end += std::chrono::duration<double>(t3 - t2).count();
        }
    };
    // The first run of the process builds the navigation meshes, later ones find them in memory
    // (as a player's later starts find them in the cache folder): one untimed run first, so the
    // figure is the mission's and not that one-time build's (BM_TownLoad_MeshBuilt has it).
    play(nullptr);
    for (auto _ : state) play(&split);
    // Played seconds per second of wall time.
    state.counters["x_real_time"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * frames / 60.0, benchmark::Counter::kIsRate);
    // Milliseconds of a run in each part.
    const double ms = 1000.0 / static_cast<double>(state.iterations());
    state.counters["start_ms"] = split.start * ms;
    state.counters["parse_ms"] = split.parse * ms;
    state.counters["unload_ms"] = split.unload * ms;
    state.counters["build_ms"] = split.build * ms;
    state.counters["services_ms"] = split.services * ms;
    state.counters["frames_ms"] = split.frames * ms;
    state.counters["end_ms"] = split.end * ms;
    state.counters["loads"] = split.loads / static_cast<double>(state.iterations());
}

void BM_MissionRun(benchmark::State& s) { Run(s, "menu", "tests/data/mission/new-game-to-menu.json", 1740); }
void BM_MissionRun_FirstRead(benchmark::State& s) {
    Run(s, "menu", "tests/data/mission/new-game-to-menu.json", 1740, true);
}
void BM_MissionRun_FirstReadCached(benchmark::State& s) {
    Run(s, "menu", "tests/data/mission/new-game-to-menu.json", 1740, true, true);
}
void BM_RoadLoopRun(benchmark::State& s) { Run(s, "road-loop", "tests/data/road_loop/lap.json", 2100); }

BENCHMARK(BM_TownLoad_MeshBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownLoad_MeshFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownLoad_MeshFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownRead_First)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MissionRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MissionRun_FirstRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MissionRun_FirstReadCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadLoopRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hp

BENCHMARK_MAIN();
