#include <cmath>

#include "host/scene/Runtime.h"
#include "platform/Floating.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {
namespace {
constexpr float kTau = 6.28318530718f;
// The last sea found; a handle, so a sea gone with its scene is never read.
Ref<Ocean> g_ocean;
}  // namespace

HP_REGISTER(Ocean, "Ocean") {
    t.Field("level", &Ocean::level).Field("density", &Ocean::density).Field("waves", &Ocean::waves);
}

void Ocean::Prepare(double time) const {
    _prepared.resize(waves.size());
    for (size_t i = 0; i < waves.size(); ++i) {
        const OceanWave& w = waves[i];
        Prepared& p = _prepared[i];
        if (w.length <= 0) {
            p = {1, 0, 0, 0, 0, 0};
            continue;
        }
        const float k = kTau / w.length;
        const float c = w.speed > 0 ? w.speed : std::sqrt(BuoyancySolver::kGravity / k);
        Vec2 d = w.direction;
        const float m = d.Magnitude();
        d = m > 0 ? d * (1.0f / m) : Vec2{1, 0};
        // The time part in double and folded into one turn: the game clock grows without bound,
        // the wave must not lose its shape.
        const double turn = std::fmod(static_cast<double>(k) * c * time - w.phase, static_cast<double>(kTau));
        // A second harmonic (as in a Stokes wave) sharpens the crests and flattens the troughs.
        p = {d.x * k,
             d.y * k,
             k,
             w.amplitude,
             w.steepness * 0.5f * k * w.amplitude * w.amplitude,
             static_cast<float>(turn)};
    }
    _preparedTime = time;
    _preparedCount = waves.size();
}

float Ocean::HeightAt(Vec3 p, double time) const {
    if (time != _preparedTime || _preparedCount != waves.size()) Prepare(time);
    float h = level;
    for (const Prepared& w : _prepared) {
        if (w.amplitude == 0) continue;
        const float ct = std::cos(w.dx * p.x + w.dz * p.z - w.phase);
        h += w.amplitude * ct + w.second * (2 * ct * ct - 1);
    }
    return h;
}

Ocean* Ocean::Current() {
    if (Ocean* o = g_ocean.Get(); o && o->IsActiveAndEnabled()) return o;
    g_ocean = Runtime::Current() ? Scene::FindFirst<Ocean>() : nullptr;
    return g_ocean.Get();
}

float Ocean::WaterHeight(Vec3 p) {
    const Ocean* o = Current();
    return o ? o->HeightAt(p, Time::TimeSinceStart()) : kNoWater;
}

}  // namespace hp
