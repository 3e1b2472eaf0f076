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

    // Whether Bullet's box and capsule at these poses touch: 1 yes, 0 no, -1 too close to call.
    static int BoxCapsule(const btBoxShape& box, const btTransform& tb, const btCapsuleShape& cap,
                          const btTransform& tc);
    // Squared distance from the segment a + t d (0 <= t <= 1) to the box of half sizes h at the origin.
    static float SegmentBoxSq(const btVector3& a, const btVector3& d, const btVector3& h);

private:
    btCollisionDispatcher& _dispatcher;
    const btDispatcherInfo& _info;
};

}  // namespace hp
