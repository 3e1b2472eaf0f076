// Enemy fighters in a town block: 8, 32 and 128 aware gunmen fighting the player among buildings
// and covers. Per frame: the time of all fighters' controllers, the share of it that the scene
// queries they make would cost on their own (the same rays, sphere queries, path plans and mesh
// samples replayed without the controller; goal: controllers at most 1.3 times that), and the
// heap allocations of the controllers and of the whole frame (goal: none in steady state).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ai/AIController.h"
#include "bench/AllocCount.h"
#include "host/Engine.h"
#include "platform/Cover.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

namespace hp {
namespace {

std::string V(float x, float y, float z) {
    return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "]";
}

// A block of 5 × 5 buildings (8 × 8, 6 high) on a 100 × 100 ground, streets 12 wide between them,
// a low and a tall cover at every crossing facing the middle, the player in the middle square and
// the gunmen spread along the streets.
std::string TownBlock(int fighters) {
    std::string s = R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]})";
    int k = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            if (i == 2 && j == 2) continue;  // the square
            float x = -40 + 20.0f * static_cast<float>(i), z = -40 + 20.0f * static_cast<float>(j);
            s += R"(, {"name": "B)" + std::to_string(k++) + R"(", "position": )" + V(x, 3, z) +
                 R"(, "components": [{"type": "BoxCollider", "size": [8, 6, 8]}]})";
        }
    k = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float x = -30 + 20.0f * static_cast<float>(i), z = -30 + 20.0f * static_cast<float>(j);
            // Facing the middle: the cover's forward points at the player's square.
            float yaw = std::atan2(-x, -z) * 57.29578f;
            s += R"(, {"name": "L)" + std::to_string(k) + R"(", "position": )" + V(x + 2, 0.5f, z) +
                 R"(, "rotation": )" + V(0, yaw, 0) +
                 R"(, "components": [{"type": "BoxCollider", "size": [3, 1, 0.6]}, {"type": "Cover"}]})";
            s += R"(, {"name": "T)" + std::to_string(k++) + R"(", "position": )" + V(x - 2, 1.25f, z + 2) +
                 R"(, "rotation": )" + V(0, yaw, 0) +
                 R"(, "components": [{"type": "BoxCollider", "size": [2, 2.5, 0.6]}, {"type": "Cover"}]})";
        }
    s += R"(, {"name": "Player", "tag": "Player", "position": [0, 0, 0], "components": [
        {"type": "CharacterMotor"},
        {"type": "CharacterHealth", "DontChangeInitHealth": true, "Health": 1e9, "MaxHealth": 1e9}]})";
    for (int n = 0; n < fighters; ++n) {
        // Along the streets round the square, two rings deep.
        int ring = n % 2, slot = n / 2;
        float street = ring == 0 ? 10.0f : 30.0f;
        float along = -45 + static_cast<float>((slot * 7) % 90);
        int side = slot % 4;
        float x = side == 0 ? along : side == 1 ? street : side == 2 ? -along : -street;
        float z = side == 0 ? street : side == 1 ? -along : side == 2 ? -street : along;
        s += R"(, {"name": "G)" + std::to_string(n) + R"(", "tag": "Enemy", "position": )" + V(x, 0, z) +
             R"(, "children": [{"name": "Gun", "position": [0.25, 1.4, 0.35], "components": [
                 {"type": "Gun", "ClipSize": 12, "ShotsInClip": 12, "FireInterval": 0.3, "Range": 60}]}],
               "components": [{"type": "CharacterMotor", "Weapons": [{"ref": "Gun"}]},
                 {"type": "CharacterHealth", "DontChangeInitHealth": true, "Health": 1e9, "MaxHealth": 1e9},
                 {"type": "NavMeshAgent"}, {"type": "AIController"}]})";
    }
    return s + "]}";
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Replays what the fighters asked of the world, the raw cost of their queries.
double Replay(const AIQueryLog& log) {
    std::array<RaycastHit, AIController::HitBufferSize> hits;
    static std::array<Collider*, 1024> found;
    NavMeshPath path;
    NavMeshHit sample;
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& r : log.rays)
        benchmark::DoNotOptimize(Physics::RaycastNonAlloc(
            Ray(r.origin, r.direction), std::span<RaycastHit>(hits.data(), r.buffer), r.length));
    // The cover search asks among the covers' colliders alone.
    for (const auto& q : log.spheres)
        benchmark::DoNotOptimize(Physics::OverlapSphereAmong(q.center, q.radius, Cover::Colliders(), found));
    for (const auto& p : log.paths)
        benchmark::DoNotOptimize(NavMesh::CalculatePath(p.from, p.to, NavMesh::AllAreas, path));
    for (const auto& q : log.samples)
        benchmark::DoNotOptimize(NavMesh::SamplePosition(q.point, sample, q.distance));
    return Seconds(t0, std::chrono::steady_clock::now());
}

void BM_AwareFighters(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    Runtime& rt = engine.Rt();
    rt.LoadSceneFromText("townblock", TownBlock(n));
    rt.RunFrames(2);
    std::vector<AIController*> ais;
    for (int i = 0; i < n; ++i) {
        SceneObject* o = nullptr;
        for (SceneObject* r : rt.Roots())
            if (r->Name() == "G" + std::to_string(i)) o = r;
        AIController* ai = o->GetComponent<AIController>();
        o->SendMessage("OnHit");
        ais.push_back(ai);
    }
    // The controllers run from here, each timed; the frame runs everything else.
    for (AIController* ai : ais) ai->SetEnabled(false);
    auto frame = [&] {
        rt.RunFrames(1);
        auto t0 = std::chrono::steady_clock::now();
        for (AIController* ai : ais) ai->Update();
        return Seconds(t0, std::chrono::steady_clock::now());
    };
    // Into their covers and the rhythm of the fight.
    for (int i = 0; i < 600; ++i) frame();

    AIQueryLog& log = AIController::Queries();
    log.rays.reserve(4'000'000);
    log.spheres.reserve(200'000);
    log.paths.reserve(1'000'000);
    log.samples.reserve(200'000);
    log.Clear();
    log.recording = true;
    double aiSeconds = 0;
    uint64_t frames = 0, aiAllocs = 0, frameAllocs = 0;
    for (auto _ : state) {
        uint64_t a0 = Allocs();
        rt.RunFrames(1);
        uint64_t a1 = Allocs();
        auto t0 = std::chrono::steady_clock::now();
        for (AIController* ai : ais) ai->Update();
        double s = Seconds(t0, std::chrono::steady_clock::now());
        uint64_t a2 = Allocs();
        state.SetIterationTime(s);
        aiSeconds += s;
        frameAllocs += a2 - a0;
        aiAllocs += a2 - a1;
        ++frames;
    }
    log.recording = false;
    double raw = Replay(log);
    const double f = static_cast<double>(frames);
    state.counters["ai_us_per_frame"] = aiSeconds / f * 1e6;
    state.counters["queries_us_per_frame"] = raw / f * 1e6;
    state.counters["ai_to_queries"] = raw > 0 ? aiSeconds / raw : 0;
    state.counters["rays_per_frame"] = static_cast<double>(log.rays.size()) / f;
    state.counters["paths_per_frame"] = static_cast<double>(log.paths.size()) / f;
    state.counters["ai_allocs_per_frame"] = static_cast<double>(aiAllocs) / f;
    state.counters["frame_allocs_per_frame"] = static_cast<double>(frameAllocs) / f;
    log.Clear();
}

BENCHMARK(BM_AwareFighters)->Arg(8)->Arg(32)->Arg(128)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hp

BENCHMARK_MAIN();
