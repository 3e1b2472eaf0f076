#pragma once
// A car as Bullet sees it: the raycast vehicle over the chassis body, with the wheel ray caster
// it uses. Owned by the CarController; rebuilt when the chassis body is remade.

#include <btBulletDynamicsCommon.h>

#include <memory>

#include "host/vehicles/WheelRaycaster.h"
#include "platform/Vehicles.h"

namespace hp {

inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3{v.x(), v.y(), v.z()}; }

struct VehicleProxy {
    explicit VehicleProxy(Rigidbody& chassisBody) : raycaster(chassisBody) {}

    WheelRaycaster raycaster;
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRigidBody* chassis = nullptr;  // the body the vehicle was built on
    Vec3 com;                        // the chassis centre of mass it was built for
    size_t wheelCount = 0;
    std::vector<float> spin;  // wheel roll angles, degrees, for the visuals
    // What each wheel's visual was last placed from; the same again places it where it stands.
    struct Placed {
        bool valid = false;
        const SceneObject* visual = nullptr;
        uint32_t visualVersion = 0;  // its transform version once placed
        btTransform chassis;
        Quat rotation;  // the car object's
        btVector3 connection, direction, axle;
        btScalar suspension = 0, steering = 0, rotationAngle = 0;
        float steer = 0, spin = 0;
    };
    std::vector<Placed> placed;
};

}  // namespace hp
