#include "host/physics/ShapeContacts.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include "host/physics/ColliderProxy.h"
#include "host/physics/ShapeQueries.h"
#include "host/physics/ShapeTests.h"

namespace hp {
namespace {

// Collects the deepest contact of one shape pair.
struct DeepestContact : btManifoldResult {
    DeepestContact(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b)
        : btManifoldResult(a, b) {}
    void addContactPoint(const btVector3& normalOnB, const btVector3&, btScalar depth) override {
        if (!hit || depth < deepest) {
            deepest = depth;
            normal = normalOnB;
        }
        hit = true;
    }
    bool hit = false;
    btScalar deepest = 0;
    btVector3 normal{0, 1, 0};
};

}  // namespace

bool ShapeContacts::Touch(const btCollisionShape* sa, const btCollisionObject* coa, const btTransform& ta,
                          const btCollisionShape* sb, const btCollisionObject* cob, const btTransform& tb,
                          Vec3* normalOnB, float* depth) const {
    if (!sa || !sb) return false;
    if (sa->isConcave() && sb->isConcave()) return false;  // Bullet has no mesh-against-mesh test
    btCollisionObjectWrapper wa(nullptr, sa, coa, ta, -1, -1);
    btCollisionObjectWrapper wb(nullptr, sb, cob, tb, -1, -1);
    btCollisionAlgorithm* algo = _dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algo) return false;
    DeepestContact result(&wa, &wb);
    algo->processCollision(&wa, &wb, _info, &result);
    algo->~btCollisionAlgorithm();
    _dispatcher.freeCollisionAlgorithm(algo);
    if (!result.hit || result.deepest > 0) return false;
    if (normalOnB) *normalOnB = {result.normal.x(), result.normal.y(), result.normal.z()};
    if (depth) *depth = result.deepest;
    return true;
}

bool ShapeContacts::Overlaps(const ColliderProxy& a, const ColliderProxy& b) const {
    if (a.frame.kind == ColliderShape::Sphere)
        return ShapeQueries::SphereOverlap(b.frame, a.frame.pos, a.frame.radius);
    if (b.frame.kind == ColliderShape::Sphere)
        return ShapeQueries::SphereOverlap(a.frame, b.frame.pos, b.frame.radius);
    if (a.frame.kind == ColliderShape::Capsule && b.frame.kind == ColliderShape::Capsule) {
        float r = a.frame.radius + b.frame.radius;
        return ShapeTests::SegmentSegmentSq(a.frame.CapA(), a.frame.CapB(), b.frame.CapA(), b.frame.CapB()) <=
               r * r;
    }
    return Touch(a.shape.get(), &a.co, a.co.getWorldTransform(), b.shape.get(), &b.co,
                 b.co.getWorldTransform(), nullptr, nullptr);
}

}  // namespace hp
