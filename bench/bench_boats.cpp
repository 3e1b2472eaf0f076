// The buoyancy solver's cost per boat per physics step (move the hull to world space, cut it at
// the water line of a sea of two waves, apply the forces) for hulls of about 100, 1,000 and
// 10,000 triangles, with the heap allocations per step (there should be none).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/AllocCount.h"
#include "boats/FloatingGameEntityRealist.h"
#include "host/Engine.h"
#include "platform/Floating.h"
#include "platform/Scene.h"

namespace hp {
namespace {

// A closed hull shaped like a flattened sphere, of about `wanted` triangles.
CollisionMesh Hull(int wanted) {
    const int stacks = std::max(3, static_cast<int>(std::lround(std::sqrt(wanted / 4.0))));
    const int slices = 2 * stacks;
    CollisionMesh m;
    for (int i = 0; i <= stacks; ++i) {
        const float v = 3.14159265f * i / stacks;
        for (int j = 0; j < slices; ++j) {
            const float u = 6.2831853f * j / slices;
            m.vertices.push_back(
                {1.0f * std::sin(v) * std::cos(u), 0.6f * std::cos(v), 2.5f * std::sin(v) * std::sin(u)});
        }
    }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const int a = i * slices + j, b = i * slices + (j + 1) % slices;
            const int c = a + slices, d = b + slices;
            if (i > 0) m.triangles.insert(m.triangles.end(), {a, b, c});
            if (i < stacks - 1) m.triangles.insert(m.triangles.end(), {b, d, c});
        }
    return m;
}

void BM_BuoyancyStep(benchmark::State& state) {
    EngineOptions eo;
    eo.contentDir = HP_CONTENT_DIR;
    Engine engine(eo);
    engine.Rt().LoadSceneFromText("sea", R"({"objects": [
        {"name": "Sea", "components": [{"type": "Ocean", "waves": [{"direction": [0, 1], "amplitude": 0.3, "length": 15},
            {"direction": [1, 0.4], "amplitude": 0.1, "length": 6, "steepness": 0.5}]}]},
        {"name": "Boat", "components": [{"type": "Rigidbody", "mass": 2000}, {"type": "BoxCollider", "size": [2, 1.2, 5]}]}]})");
    Rigidbody* rb = Scene::Find("Boat")->GetComponent<Rigidbody>();
    HullCache cache;
    std::vector<HullPiece> wet, dry;
    const CollisionMesh mesh = Hull(static_cast<int>(state.range(0)));
    BuoyancySolver::BuildCache(mesh, {1, 1, 1}, Quat{}, Vec3{}, cache, wet, dry);
    const WaterHeightFunction water = &FloatingGameEntityRealist::WaterHeight;
    uint32_t nw = 0, nd = 0;
    const Quat tilt = Quat::Euler({4, 10, 3});
    BuoyancySolver::TransformMesh({0, 0.1f, 0}, tilt, cache);
    BuoyancySolver::SplitMesh(cache, wet, dry, water, nw, nd);
    const uint64_t a0 = Allocs();
    uint64_t steps = 0;
    for (auto _ : state) {
        BuoyancySolver::TransformMesh({0, 0.1f, 0}, tilt, cache);
        BuoyancySolver::SplitMesh(cache, wet, dry, water, nw, nd);
        BuoyancySolver::ApplyForces(wet, nw, dry, nd, {0.5f, 0, 2}, *rb);
        ++steps;
    }
    state.counters["triangles"] = static_cast<double>(cache.indices.size() / 3);
    state.counters["wet_pieces"] = nw;
    state.counters["allocs_per_step"] =
        static_cast<double>(Allocs() - a0) / static_cast<double>(steps ? steps : 1);
}
BENCHMARK(BM_BuoyancyStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hp

BENCHMARK_MAIN();
