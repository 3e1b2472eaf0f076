#pragma once
// The wheels' ground rays. Bullet's stock caster takes the nearest hit of any kind, so a wheel
// over a trigger volume (a brake zone, a save point) or touching its own chassis would lose the
// road; this one asks the game's scene queries for solid colliders and skips the car's own.

#include <btBulletDynamicsCommon.h>

#include <array>

#include "platform/Physics.h"

namespace hp {

class WheelRaycaster final : public btVehicleRaycaster {
public:
    explicit WheelRaycaster(Rigidbody& chassis) : _chassis(&chassis) {}

    // The hit body for Bullet's friction step: the hit rigid body's Bullet body, or the fixed
    // body for static ground.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

private:
    Rigidbody* _chassis;
    std::array<RaycastHit, 8> _hits;
};

}  // namespace hp
