// The whole frame with many bodies in the world: 100 characters walking among blocks, each
// driven by its movement controller (CharacterMotor + PlayerController, the player's own pair),
// and 100 police cars driving circles on open ground through their controllers. Per frame: the
// wall time of the frame and its heap allocations (none wanted in steady state), and the
// physics queries behind the characters' ground checks and moves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/AllocCount.h"
#include "host/Engine.h"
#include "host/input/InputState.h"
#include "platform/CharacterMotor.h"
#include "platform/PlayerController.h"
#include "platform/Vehicles.h"

namespace hp {
namespace {

std::string V(float x, float y, float z) {
    return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "]";
}

// A 10 × 10 grid of cells 12 apart, a block in every other cell's corner, one character per cell.
std::string Walkers() {
    std::string s = R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [160, 1, 160]}]})";
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const float x = -54 + 12.0f * static_cast<float>(i), z = -54 + 12.0f * static_cast<float>(j);
            if ((i + j) % 2 == 0)
                s +=
                    R"(, {"name": "Block", "position": )" + V(x + 4, 1.5f, z + 4) +
                    R"(, "rotation": [0, 30, 0], "components": [{"type": "BoxCollider", "size": [3, 3, 2]}]})";
            s += R"(, {"name": "W", "position": )" + V(x, 0, z) + R"(, "components": [
                {"type": "CharacterMotor"}, {"type": "PlayerController"}]})";
        }
    return s + "]}";
}

// Cars in cells 40 apart on a wide ground, each driven by its computer driver round a square
// loop of its own, 30 on a side, slowing for the corners.
std::string Cars() {
    std::string s = R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [500, 1, 500]}]})";
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const float x = -195 + 40.0f * static_cast<float>(i), z = -195 + 40.0f * static_cast<float>(j);
            const std::string route = "R" + std::to_string(i * 10 + j);
            s += R"(, {"name": ")" + route + R"(", "children": [{"name": "A", "position": )" +
                 V(x, 0, z + 30) + R"(}, {"name": "B", "position": )" + V(x + 30, 0, z + 30) +
                 R"(}, {"name": "C", "position": )" + V(x + 30, 0, z) + R"(}, {"name": "D", "position": )" +
                 V(x, 0, z) + "}]}";
            s += R"(, {"prefab": "PoliceCar", "name": "Car", "position": )" + V(x, 0.3f, z + 5) +
                 R"(, "components": [{"type": "CarController", "isAI": true},
                     {"type": "CarAI", "route": {"ref": "/)" +
                 route + R"("}}]})";
        }
    return s + "]}";
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

template <class F>
void Frames(benchmark::State& state, Runtime& rt, F&& beforeFrame) {
    uint64_t frames = 0, allocs = 0;
    double seconds = 0;
    for (auto _ : state) {
        beforeFrame(frames);
        const uint64_t a0 = Allocs();
        const auto t0 = std::chrono::steady_clock::now();
        rt.RunFrames(1);
        const double s = Seconds(t0, std::chrono::steady_clock::now());
        allocs += Allocs() - a0;
        state.SetIterationTime(s);
        seconds += s;
        ++frames;
    }
    const double f = static_cast<double>(frames);
    state.counters["us_per_frame"] = seconds / f * 1e6;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / f;
}

void BM_WalkingCharacters(benchmark::State& state) {
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    Runtime& rt = engine.Rt();
    rt.LoadSceneFromText("walkers", Walkers());
    std::vector<PlayerController*> pcs;
    std::vector<CharacterMotor*> motors;
    for (SceneObject* o : rt.Roots())
        if (auto* pc = o->GetComponent<PlayerController>()) {
            pcs.push_back(pc);
            motors.push_back(o->GetComponent<CharacterMotor>());
        }
    // A steady walking push; each controller's forward turns a full circle in about 12 s, each
    // starting at its own heading, so the characters cross their cells and meet the blocks.
    auto steer = [&](uint64_t frame) {
        InputState::Get().SetAxis("Vertical", 0.6f);
        for (size_t i = 0; i < pcs.size(); ++i) {
            const float a = static_cast<float>(i) * 0.7f + static_cast<float>(frame) * (2 * kPi / 720);
            pcs[i]->Forward = {std::sin(a), 0, std::cos(a)};
        }
    };
    for (uint64_t f = 0; f < 120; ++f) {
        steer(f);
        rt.RunFrames(1);
    }
    Vec3 start = motors[0]->Position();
    Frames(state, rt, steer);
    int grounded = 0;
    for (auto* m : motors) grounded += m->IsGrounded();
    state.counters["characters"] = static_cast<double>(motors.size());
    state.counters["grounded"] = grounded;
    state.counters["first_moved_m"] = Vec3::Distance(start, motors[0]->Position());
    InputState::Get().Reset();
}

void BM_DrivingCars(benchmark::State& state) {
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    Runtime& rt = engine.Rt();
    rt.LoadSceneFromText("cars", Cars());
    std::vector<CarController*> cars;
    for (SceneObject* o : rt.Roots())
        if (auto* c = o->GetComponent<CarController>()) cars.push_back(c);
    rt.RunFrames(600);  // up to speed and into the rhythm of the loop
    Frames(state, rt, [](uint64_t) {});
    double speed = 0;
    int onGround = 0, laps = 0;
    for (auto* c : cars) {
        laps += c->Object()->GetComponent<CarAI>()->lapsCompleted;
        speed += c->Speed();
        onGround += c->WheelsOnGround();
    }
    state.counters["cars"] = static_cast<double>(cars.size());
    state.counters["mean_speed"] = speed / static_cast<double>(cars.size());
    state.counters["wheels_on_ground"] = onGround;
    state.counters["laps"] = laps;
}

BENCHMARK(BM_WalkingCharacters)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3);
BENCHMARK(BM_DrivingCars)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3);

}  // namespace
}  // namespace hp

BENCHMARK_MAIN();
