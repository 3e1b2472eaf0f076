// Cost of the player's camera and aim: one frame of a scene with N standing enemies in view, with
// the orbit camera (wall ray, auto-aim over the registry with a sight ray per candidate, the
// crosshair) and the enemy display (bars for every enemy, all alerted), against the same scene
// with the camera and the display switched off. Counts heap allocations per frame (there should
// be none in steady state).
#include <benchmark/benchmark.h>

#include <string>

#include "ai/AIController.h"
#include "camera/EnemyDisplayManager.h"
#include "camera/ThirdPersonCamera.h"
#include "host/Engine.h"
#include "platform/Scene.h"

#include "bench/AllocCount.h"

namespace hp {
namespace {

std::string CameraScene(int enemies) {
    std::string s = R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 20], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
        {"name": "Wall", "position": [-4, 1.5, 1], "components": [{"type": "BoxCollider", "size": [2, 3, 0.4]}]},
        {"name": "Player", "tag": "Player", "components": [
            {"type": "CharacterMotor", "Weapons": [{"ref": "/Player/Gun"}], "Weapon": 1},
            {"type": "CharacterHealth", "DontChangeInitHealth": true}],
         "children": [{"name": "Gun", "position": [0.25, 1.45, 0.3], "components": [{"type": "Gun"}]}]},
        {"name": "Cam", "tag": "MainCamera", "position": [0, 2, -3], "components": [{"type": "Camera"},
            {"type": "ThirdPersonCamera", "Target": {"ref": "/Player"}, "GunPosition": {"ref": "/Player/Gun"},
             "Crosshair": "crosshair", "EDM": {"ref": "/Hud"}}]},
        {"name": "Hud", "components": [{"type": "Canvas"},
            {"type": "EnemyDisplayManager", "HealthPrototype": {"ref": "/Hud/Bar"}, "ArrowPrototype": {"ref": "/Hud/Arrow"},
             "targetCross": {"ref": "/Hud/Cross"}, "Player": {"ref": "/Player"}, "TPC": {"ref": "/Cam"}}],
         "children": [
            {"name": "Bar", "active": false, "components": [{"type": "RectTransform"}, {"type": "HealthBar"}]},
            {"name": "Arrow", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image"}]},
            {"name": "Cross", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image"}]}]})";
    for (int i = 0; i < enemies; ++i) {
        const float x = static_cast<float>(i % 8) * 2.0f - 7.0f, z = 12.0f + static_cast<float>(i / 8) * 3.0f;
        s += R"(, {"name": "E)" + std::to_string(i) + R"(", "tag": "Enemy", "position": [)" +
             std::to_string(x) + ", 0, " + std::to_string(z) +
             R"(], "components": [{"type": "CharacterMotor"},
                {"type": "CharacterHealth", "DontChangeInitHealth": true},
                {"type": "AIController", "View": {"SightDistance": 0.1, "NoticeDistance": 0, "CommunicationDistance": 0}}]})";
    }
    return s + "]}";
}

void Frames(benchmark::State& state, bool withCamera) {
    const int n = static_cast<int>(state.range(0));
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    Runtime& rt = engine.Rt();
    rt.LoadSceneFromText("bench", CameraScene(n));
    auto* tpc = Scene::FindFirst<ThirdPersonCamera>();
    auto* edm = Scene::FindFirst<EnemyDisplayManager>();
    tpc->SetInitAngle(Quat::Identity());
    tpc->SetEnabled(withCamera);
    edm->SetEnabled(withCamera);
    rt.RunFrames(2);
    // Alerted but standing: the marks all show while the fighters' own work stays small.
    for (AIController* ai : Scene::FindAll<AIController>()) {
        ai->OnHit();
        ai->SetEnabled(false);
    }
    rt.RunFrames(30);
    uint64_t a0 = Allocs();
    uint64_t frames = 0;
    for (auto _ : state) {
        rt.Frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(Allocs() - a0) / static_cast<double>(frames);
    state.counters["bars"] = edm->BarCount();
}

void BM_FrameWithOrbitCameraAndMarks(benchmark::State& s) { Frames(s, true); }
void BM_FrameWithoutCamera(benchmark::State& s) { Frames(s, false); }

BENCHMARK(BM_FrameWithOrbitCameraAndMarks)->Arg(3)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithoutCamera)->Arg(3)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hp

BENCHMARK_MAIN();
