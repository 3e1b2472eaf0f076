/*
 * Adds a turn to the arrow each frame but works out its position afresh from the clock, so the bob
 * gathers no error. With either point missing it still spins.
 */
#include "NewScripts/Arrow.h"

#include <cmath>

#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

float Arrow::PingPong(float t, float length) {
    if (length <= 0) return 0;
    float r = std::fmod(t, 2 * length);
    // fmod keeps the sign of t, so a negative remainder is moved up into 0 to 2 * length.
    if (r < 0) r += 2 * length;
    // With length 0.5, r = 0.2 gives 0.2, 0.5 gives the peak 0.5, and 0.8 gives 0.2 on the way
    // back.
    return length - std::fabs(r - length);
}

void Arrow::Start() { m_transform = Object(); }

void Arrow::Update() {
    SceneObject& self = Transform();
    self.SetLocalRotation(self.LocalRotation() * Quat::AngleAxis(speedRotate * Time::DeltaTime(), axis));
    SceneObject* a = point1.Get();
    SceneObject* b = point2.Get();
    if (!a || !b) return;
    const float p = PingPong(static_cast<float>(Time::TimeSinceStart()) * speedPingPong, 0.5f);
    self.SetPosition(Vec3::Lerp(a->Position(), b->Position(), p));
}

HP_REGISTER(Arrow, "Arrow") {
    t.Field("axis", &Arrow::axis)
        .Field("speedRotate", &Arrow::speedRotate)
        .Field("speedPingPong", &Arrow::speedPingPong)
        .Field("point1", &Arrow::point1)
        .Field("point2", &Arrow::point2);
}

}  // namespace hp
