/*
 * Sets the body's centre of mass on waking, then measures its velocity from the distance moved in
 * each physics step.
 */
#include "platform/Floating.h"
#include "platform/Time.h"

namespace hp {

HP_REGISTER(FloatingBody, "FloatingBody") { t.Field("centerOfMass", &FloatingBody::centerOfMass); }

void FloatingBody::Awake() {
    _rigidbody = GetComponent<Rigidbody>();
    if (Rigidbody* rb = _rigidbody.Get()) rb->SetCenterOfMass(centerOfMass);
    _startPosition = Transform().Position();
    _lastPosition = _startPosition;
}

void FloatingBody::FixedUpdate() {
    const Vec3 p = Transform().Position();
    const float dt = Time::FixedDeltaTime();
    // The first step only takes a starting position, so its velocity is zero.
    _velocity = _measured && dt > 0 ? (p - _lastPosition) * (1.0f / dt) : Vec3{};
    _measured = true;
    _lastPosition = p;
}

}  // namespace hp
