/*
 * Turns throttle, rudder and thrust direction into one force on the boat's rigid body. Update
 * traces the boat while tracing is on and lets the rudder return to centre; FixedUpdate computes
 * the push from the same fields. Each clamps the throttle to 0..1 for the engine speed, but only
 * FixedUpdate writes the clamped value back.
 */
#include <algorithm>
#include <cmath>

#include "host/trace/Trace.h"
#include "platform/Floating.h"
#include "platform/Time.h"

namespace hp {

HP_REGISTER(BoatPropulsion, "BoatPropulsion") {
    t.Field("rudderAngle", &BoatPropulsion::rudderAngle)
        .Field("throttle", &BoatPropulsion::throttle)
        .Field("accelerationConstant", &BoatPropulsion::accelerationConstant)
        .Field("maxThrust", &BoatPropulsion::maxThrust)
        .Field("rudderEffect", &BoatPropulsion::rudderEffect)
        .Field("rudderReturn", &BoatPropulsion::rudderReturn)
        .Field("thrustPoint", &BoatPropulsion::thrustPoint)
        .Field("thrustDirection", &BoatPropulsion::thrustDirection);
}

void BoatPropulsion::Update() {
    _engineSpeed = std::clamp(throttle, 0.0f, 1.0f);
    if (trace::Enabled()) {
        const SceneObject& o = Transform();
        if (thrustDirection != _tracedDirection) {
            _tracedDirection = thrustDirection;
            trace::Line("boat").Add("op", "gear").Add("object", o.Path()).Add("direction", thrustDirection);
        }
        const double now = Time::TimeSinceStart();
        // Positions are traced at most once per second of game time; a change of direction above
        // is traced in the frame that sees it.
        if (now >= _nextTrace) {
            _nextTrace = now + 1.0;
            const Vec3 p = o.Position();
            trace::Line("boat")
                .Add("op", "position")
                .Add("object", o.Path())
                .Add("x", p.x)
                .Add("y", p.y)
                .Add("z", p.z)
                .Add("heading", o.EulerAngles().y)
                .Add("throttle", throttle)
                .Add("direction", thrustDirection);
        }
    }
    // The rudder comes back by itself; a helm held over keeps it over.
    if (rudderAngle > 0)
        rudderAngle = std::max(0.0f, rudderAngle - rudderReturn);
    else if (rudderAngle < 0)
        rudderAngle = std::min(0.0f, rudderAngle + rudderReturn);
}

void BoatPropulsion::FixedUpdate() {
    throttle = std::clamp(throttle, 0.0f, 1.0f);
    _engineSpeed = throttle;
    Rigidbody* rb = GetComponent<Rigidbody>();
    if (!rb || _engineSpeed == 0) return;
    const SceneObject& o = Transform();
    const Vec3 at = o.TransformPoint(thrustPoint);
    // A propeller out of the water pushes nothing.
    if (at.y > Ocean::WaterHeight(at)) return;
    // The scaled angle is in degrees: rudderAngle 30 with rudderEffect 0.5 gives 15 degrees, about
    // 0.26 radians, so some 97% of the thrust points forward and 26% sideways.
    const float a = rudderAngle * rudderEffect * 3.14159265f / 180.0f;
    // Rudder over to the left swings the stern right, so the bow turns left.
    const Vec3 dir = o.Forward() * std::cos(a) + o.Right() * std::sin(a);
    // The force acts at the thrust point, so its sideways part also turns the hull. A negative
    // thrustDirection reverses it.
    rb->AddForceAtPosition(dir * (maxThrust * _engineSpeed * static_cast<float>(thrustDirection)), at);
}

}  // namespace hp
