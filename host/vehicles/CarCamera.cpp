/*
 * Trails a camera behind and above a car and aims it at a point over the car. Enabling snaps it
 * into place, which also seeds the stored yaw and position that each LateUpdate eases onward.
 */
#include <cmath>

#include "platform/Time.h"
#include "platform/Vehicles.h"

namespace hp {

HP_REGISTER(CarCamera, "CarCamera") {
    t.Field("target", &CarCamera::target)
        .Field("distance", &CarCamera::distance)
        .Field("height", &CarCamera::height)
        .Field("lookHeight", &CarCamera::lookHeight)
        .Field("followSpeed", &CarCamera::followSpeed)
        .Field("turnSpeed", &CarCamera::turnSpeed);
}

void CarCamera::OnEnable() {
    // The camera usually hangs under its car; without a target it follows that car.
    if (!target.WasSet())
        if (auto* car = Object()->GetComponentInParent<CarController>()) target = car->Object();
    Place(1.0f);
}

void CarCamera::LateUpdate() {
    // Frame-rate independent easing: the same share of the gap closes per second.
    const float dt = Time::DeltaTime();
    Place(1.0f - std::exp(-followSpeed * dt));
}

void CarCamera::Place(float t) {
    SceneObject* car = target.Get();
    if (!car) return;
    const Vec3 fwd = car->Forward();
    // With the nose almost straight up or down the heading means nothing, so the last yaw stays.
    const bool level = fwd.x * fwd.x + fwd.z * fwd.z > 1e-4f;
    const float heading = level ? std::atan2(fwd.x, fwd.z) * kRad2Deg : _yaw;
    if (t >= 1.0f) {
        _yaw = heading;
    } else {
        const float dt = Time::DeltaTime();
        _yaw = mathf::LerpAngle(_yaw, heading, 1.0f - std::exp(-turnSpeed * dt));
    }
    const Vec3 behind = Quat::Euler(0, _yaw, 0) * Vec3::Back();
    const Vec3 desired = car->Position() + behind * distance + Vec3::Up() * height;
    // Eases from the stored position, not the transform, because a camera parented to the car has
    // already been carried along with it.
    const Vec3 pos = t >= 1.0f ? desired : Vec3::LerpUnclamped(_pos, desired, t);
    _pos = pos;
    Transform().SetPosition(pos);
    Transform().LookAt(car->Position() + Vec3::Up() * lookHeight);
}

}  // namespace hp
