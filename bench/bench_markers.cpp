// Frame cost of the map and marker scripts and of particle effects, with the heap allocations
// per frame (there should be none in steady state):
//   - 100 looping effects of about 200 live particles each (20,000 particles moved a frame);
//   - the mini-map following a player walking a circle with 50 enemies marked near or far, and
//     the car gun firing on a held button at a wall, its flash and tracer on and off (icons
//     crossing the near limit switch objects on and off many times a second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/AllocCount.h"
#include "host/Engine.h"
#include "host/input/InputState.h"
#include "platform/Particles.h"
#include "platform/Scene.h"

namespace hp {
namespace {

template <class F>
void Measure(benchmark::State& state, Runtime& rt, int perFrameItems, F&& beforeFrame) {
    for (int i = 0; i < 120; ++i) {  // past the icons' first second and the pools' first cycle
        beforeFrame();
        rt.Frame();
    }
    const uint64_t a0 = Allocs();
    uint64_t frames = 0;
    for (auto _ : state) {
        beforeFrame();
        rt.Frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(Allocs() - a0) / static_cast<double>(frames ? frames : 1);
    if (perFrameItems > 0)
        state.counters["ns_per_item"] =
            benchmark::Counter(static_cast<double>(frames) * perFrameItems,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Particles(benchmark::State& state) {
    const int effects = static_cast<int>(state.range(0));
    std::string json = R"({"objects": [)";
    for (int i = 0; i < effects; ++i)
        json += std::string(i ? "," : "") + R"({"name": "Fx", "position": [)" + std::to_string(i) +
                R"(, 0, 0], "components": [{"type": "ParticleSystem", "emissionRate": 200, "startLifetime": 1,
                   "maxParticles": 256, "gravityModifier": 1, "bursts": [{"time": 0.5, "count": 20}]}]})";
    json += "]}";
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    engine.Rt().LoadSceneFromText("particles", json);
    Measure(state, engine.Rt(), effects * 200, [] {});
}

void BM_MapIconsAndCarGun(benchmark::State& state) {
    const int enemies = static_cast<int>(state.range(0));
    std::string json = R"({"objects": [
        {"name": "Player", "tag": "Player"},
        {"name": "Icon"}, {"name": "MapCam", "components": [{"type": "Camera", "orthographic": true}]},
        {"name": "Far", "active": false}, {"name": "Near", "active": false},
        {"name": "EFar", "active": false}, {"name": "ENear", "active": false},
        {"name": "S0", "position": [80, 0, 0]},
        {"name": "Map", "components": [{"type": "MiniMap", "playerIndicatorTransform": {"ref": "/Icon"},
            "playerTransform": {"ref": "/Player"}, "miniMapCamera": {"ref": "/MapCam"},
            "nextSectorIndicatorFarTransform": {"ref": "/Far"}, "nextSectorIndicatorNearTransform": {"ref": "/Near"},
            "sectors": [{"ref": "/S0"}], "nextSectorTransform": {"ref": "/S0"}}]},
        {"name": "Gun", "position": [0, 1, 0], "components": [{"type": "PlayerShooting"}, {"type": "LineRenderer"},
            {"type": "Light"}, {"type": "ParticleSystem", "playOnAwake": false, "looping": false, "emissionRate": 0,
             "duration": 0.05, "bursts": [{"time": 0, "count": 8}], "startLifetime": 0.06, "maxParticles": 16}]},
        {"name": "Wall", "layer": "Shootable", "position": [0, 1, 30], "components": [
            {"type": "BoxCollider", "size": [10, 4, 1]}]})";
    for (int i = 0; i < enemies; ++i)
        json += R"(, {"name": "Enemy", "tag": "Enemy", "position": [)" + std::to_string((i % 10) * 12 - 60) +
                ", 0, " + std::to_string((i / 10) * 12 - 30) + R"(], "components": [
            {"type": "EnemyIcon", "iconTemplateFar": {"ref": "/EFar"}, "iconTemplateNear": {"ref": "/ENear"}}]})";
    json += "]}";
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    engine.Rt().LoadSceneFromText("markers", json);
    InputState::Get().SetButton("VehicleFire", true);
    SceneObject* player = Scene::Find("/Player");
    // The player walks a circle, so icons switch between near and far and the map turns.
    float angle = 0;
    Measure(state, engine.Rt(), enemies, [&] {
        angle += 0.01f;
        player->SetPositionAndRotation({40 * std::cos(angle), 0, 40 * std::sin(angle)},
                                       Quat::Euler(0, -angle * kRad2Deg, 0));
    });
    InputState::Get().Reset();
}

BENCHMARK(BM_Particles)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapIconsAndCarGun)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hp

BENCHMARK_MAIN();
