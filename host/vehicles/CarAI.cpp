/*
 * Drives a car along its waypoints, once or in a loop, by feeding throttle, steering and brake to
 * the CarController on the same object. Each physics step moves on from a waypoint within reach,
 * steers at the current one and takes the lowest speed that the coming turn, a final stop and the
 * heading error allow. The pedals then follow from the gap to the real speed.
 */
#include <algorithm>
#include <cmath>

#include "platform/Device.h"
#include "platform/Physics.h"
#include "platform/Vehicles.h"

namespace hp {

HP_REGISTER(CarAI, "CarAI") {
    t.Field("waypoints", &CarAI::waypoints)
        .Field("route", &CarAI::route)
        .Field("cruiseSpeed", &CarAI::cruiseSpeed)
        .Field("cornerSpeed", &CarAI::cornerSpeed)
        .Field("reachDistance", &CarAI::reachDistance)
        .Field("brakingDistance", &CarAI::brakingDistance)
        .Field("loop", &CarAI::loop)
        .Field("currentWaypoint", &CarAI::currentWaypoint);
}

namespace {
Vec3 Level(Vec3 v) { return Vec3{v.x, 0, v.z}; }
}  // namespace

int CarAI::Count() const {
    if (!waypoints.empty()) return static_cast<int>(waypoints.size());
    return route ? route->ChildCount() : 0;
}

SceneObject* CarAI::Waypoint(int i) const {
    const int n = Count();
    if (n == 0) return nullptr;
    // A C++ remainder keeps its sign, so this wraps negatives too: with 4 waypoints, -1 gives 3
    // and 5 gives 1.
    i = ((i % n) + n) % n;
    if (!waypoints.empty()) return waypoints[static_cast<size_t>(i)].Get();
    return route->GetChild(i);
}

void CarAI::Start() {
    _car = GetComponent<CarController>();
    // FixedUpdate compares the index directly with the last waypoint, so it has to start in range.
    if (Count() > 0) currentWaypoint = ((currentWaypoint % Count()) + Count()) % Count();
}

void CarAI::FixedUpdate() {
    if (!_car || _car->IsDestroyed()) _car = GetComponent<CarController>();
    CarController* car = _car;
    if (!car || !car->isAI || car->isPlayerControlled) return;
    const int n = Count();
    if (n == 0) {
        if (!_warned) Debug::LogWarning("CarAI on " + Object()->Name() + ": no waypoints to drive to");
        _warned = true;
        _targetSpeed = 0;
        car->SetInput(0, 0, 1);
        return;
    }
    SceneObject* target = Waypoint(currentWaypoint);
    const Vec3 pos = Transform().Position();
    if (_finished || !target) {
        _targetSpeed = 0;
        car->SetInput(0, 0, 1);
        return;
    }
    float dist = Level(target->Position() - pos).Magnitude();
    if (dist < reachDistance) {
        // A lap counts on reaching the last waypoint, not on coming back to the first.
        if (currentWaypoint == n - 1) {
            ++lapsCompleted;
            if (!loop) {
                _finished = true;
                _targetSpeed = 0;
                car->SetInput(0, 0, 1);
                return;
            }
        }
        currentWaypoint = (currentWaypoint + 1) % n;
        target = Waypoint(currentWaypoint);
        if (!target) return;
        dist = Level(target->Position() - pos).Magnitude();
    }

    // Steer at the waypoint.
    const Vec3 toTarget = Level(target->Position() - pos);
    const Vec3 forward = Level(Transform().Forward());
    const float heading = Vec3::SignedAngle(forward, toTarget, Vec3::Up());
    // Steering is full once the heading error equals this range; with 30 degrees, an error of 15
    // gives 0.5.
    const float steerRange = car->maxSteerAngle > 1 ? car->maxSteerAngle : 30.0f;
    const float steer = mathf::Clamp(heading / steerRange, -1.0f, 1.0f);

    // Slow down ahead of the turn at this waypoint, harder the sharper it is, and while the
    // car still points away from where it goes.
    float bend = 0;
    const bool lastStop = !loop && currentWaypoint == n - 1;
    if (!lastStop) {
        SceneObject* next = Waypoint(currentWaypoint + 1);
        if (next) bend = Vec3::Angle(toTarget, Level(next->Position() - target->Position()));
    }
    // With cruise 20, corner 8 and a 45 degree bend this is 14. Halfway between the braking and
    // reach distances nearness is 0.5, so the speed becomes 17.
    const float cornerTarget = cruiseSpeed + (cornerSpeed - cruiseSpeed) * mathf::Clamp01(bend / 90.0f);
    const float span = std::max(brakingDistance - reachDistance, 0.1f);
    const float nearness = mathf::Clamp01(1.0f - (dist - reachDistance) / span);
    float speed = cruiseSpeed + (cornerTarget - cruiseSpeed) * nearness;
    // No turn follows the final stop, so speed falls with distance instead: half the braking
    // distance left allows half the cruise speed.
    if (lastStop)
        speed = std::min(speed, cruiseSpeed * mathf::Clamp01(dist / std::max(brakingDistance, 0.1f)));
    const float offCourse = mathf::Clamp01(std::fabs(heading) / 45.0f);
    speed = std::min(speed, cruiseSpeed + (cornerSpeed - cruiseSpeed) * offCourse);
    _targetSpeed = speed;

    // Below the target, throttle starts at 0.2 and is full from 2.4 short. Up to 1.5 above it the
    // car coasts, which stops it flicking between pedals; 3 above brakes at 0.5.
    const float err = speed - car->ForwardSpeed();
    if (err > 0) {
        car->SetInput(mathf::Clamp01(err / 3.0f + 0.2f), steer, 0);
    } else if (err < -1.5f) {
        car->SetInput(0, steer, mathf::Clamp01(-err / 6.0f));
    } else {
        car->SetInput(0, steer, 0);
    }
}

}  // namespace hp
