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

float Ocean::HeightAt(Vec3 p, double time) const {
    float h = level;
    for (const OceanWave& w : waves) {
        if (w.length <= 0 || w.amplitude == 0) continue;
        const float k = kTau / w.length;
        const float c = w.speed > 0 ? w.speed : std::sqrt(BuoyancySolver::kGravity / k);
        Vec2 d = w.direction;
        const float m = d.Magnitude();
        d = m > 0 ? d * (1.0f / m) : Vec2{1, 0};
        // Phase in double: the game clock grows without bound, the wave must not lose its shape.
        const double theta = k * (static_cast<double>(d.x) * p.x + static_cast<double>(d.y) * p.z) -
                             static_cast<double>(k) * c * time + w.phase;
        const float ct = static_cast<float>(std::cos(theta));
        // A second harmonic (as in a Stokes wave) sharpens the crests and flattens the troughs.
        const float ct2 = 2 * ct * ct - 1;
        h += w.amplitude * ct + w.steepness * 0.5f * k * w.amplitude * w.amplitude * ct2;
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
