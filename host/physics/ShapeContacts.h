#pragma once
// Whether two placed shapes touch, and how deep: exact tests where we have them (spheres,
// capsule pairs), Bullet's closest-point algorithms for the rest (boxes, meshes, hulls).

#include <btBulletCollisionCommon.h>

#include "platform/Math.h"

namespace hp {

struct ColliderProxy;

class ShapeContacts {
public:
    ShapeContacts(btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
        : _dispatcher(dispatcher), _info(info) {}

    // Two Bullet shapes at their poses; on a touch, the normal on b and the (negative) depth.
    bool Touch(const btCollisionShape* sa, const btCollisionObject* coa, const btTransform& ta,
               const btCollisionShape* sb, const btCollisionObject* cob, const btTransform& tb,
               Vec3* normalOnB, float* depth) const;
    // Two colliders of the world where they stand now.
    bool Overlaps(const ColliderProxy& a, const ColliderProxy& b) const;

private:
    btCollisionDispatcher& _dispatcher;
    const btDispatcherInfo& _info;
};

}  // namespace hp
