/*
 * Answers Bullet's wheel rays through the game's scene query: the first listed hit that is not on
 * the car's own body supplies point, normal and fraction, and null means no ground.
 */
#include "host/vehicles/WheelRaycaster.h"

#include "host/physics/BodyProxy.h"

namespace hp {

void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
    const Vec3 a{from.x(), from.y(), from.z()};
    const Vec3 d = Vec3{to.x(), to.y(), to.z()} - a;
    const float length = d.Magnitude();
    // Guards the division that normalizes the direction.
    if (length <= 1e-6f) return nullptr;
    const Ray ray(a, d / length);
    const int n = Physics::RaycastNonAlloc(ray, _hits, length, Physics::DefaultRaycastLayers,
                                           QueryTriggerInteraction::Ignore);
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = _hits[static_cast<size_t>(i)];
        Rigidbody* rb = hit.rigidbody.Get();
        if (rb == _chassis) continue;
        result.m_hitPointInWorld = btVector3(hit.point.x, hit.point.y, hit.point.z);
        result.m_hitNormalInWorld = btVector3(hit.normal.x, hit.normal.y, hit.normal.z);
        // Bullet wants a share of the ray, not a distance: a hit at 0.3 on a ray of 0.6 gives 0.5.
        result.m_distFraction = hit.distance / length;
        // A body without a live Bullet counterpart is treated like static ground.
        if (rb && rb->Proxy() && rb->Proxy()->body && rb->Proxy()->inBullet) return rb->Proxy()->body.get();
        return &btTypedConstraint::getFixedBody();
    }
    return nullptr;
}

}  // namespace hp
