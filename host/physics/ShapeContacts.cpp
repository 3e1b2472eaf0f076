#include "host/physics/ShapeContacts.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>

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

float OutsideSq(const btVector3& p, const btVector3& h) {
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        const float e = std::fabs(p[i]) - h[i];
        if (e > 0) sum += e * e;
    }
    return sum;
}

}  // namespace

float ShapeContacts::SegmentBoxSq(const btVector3& a, const btVector3& d, const btVector3& h) {
    // Along the segment the squared distance is a sum of squares of the axes it is outside on, a
    // convex quadratic between the points where it crosses a face plane: each piece's least is
    // found in closed form.
    float ts[8] = {0, 1};
    int n = 2;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) continue;
        for (const float side : {-h[i], h[i]}) {
            const float t = (side - a[i]) / d[i];
            if (!(t > 0 && t < 1)) continue;
            int k = n++;  // kept in order as they come: at most six
            for (; ts[k - 1] > t; --k) ts[k] = ts[k - 1];
            ts[k] = t;
        }
    }
    float best = OutsideSq(a, h);
    for (int k = 0; k + 1 < n; ++k) {
        const float t0 = ts[k], t1 = ts[k + 1];
        const float tm = 0.5f * (t0 + t1);
        float num = 0, den = 0;
        for (int i = 0; i < 3; ++i) {
            const float p = a[i] + d[i] * tm;
            const float face = p > h[i] ? h[i] : (p < -h[i] ? -h[i] : 0);
            if (face == 0 && std::fabs(p) <= h[i]) continue;
            num += (a[i] - face) * d[i];
            den += d[i] * d[i];
        }
        const float t = den > 0 ? std::clamp(-num / den, t0, t1) : t0;
        best = std::min(best, OutsideSq(a + d * t, h));
    }
    return best;
}

int ShapeContacts::BoxCapsule(const btBoxShape& box, const btTransform& tb, const btCapsuleShape& cap,
                              const btTransform& tc) {
    // Bullet's box is its inner box grown by its margin, its capsule a segment grown by the radius:
    // their gap is the segment's distance to the inner box less both. Only a gap too close to
    // zero for float sums to tell is left to Bullet's own test.
    const int up = cap.getUpAxis();
    btVector3 axis(0, 0, 0);
    axis[up] = cap.getHalfHeight();
    const btVector3 c = tc.getOrigin(), e = tc.getBasis() * axis;
    const btVector3 a = tb.invXform(c - e), b = tb.invXform(c + e);
    const btVector3 inner = box.getHalfExtentsWithoutMargin();
    const float gap = std::sqrt(SegmentBoxSq(a, b - a, inner)) - box.getMargin() - cap.getRadius();
    const float scale =
        std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2]), std::fabs(b[0]), std::fabs(b[1]),
                  std::fabs(b[2]), inner[0], inner[1], inner[2], cap.getRadius()});
    const float unsure = 1e-3f + 1e-5f * scale;
    if (gap > unsure) return 0;
    if (gap < -unsure) return 1;
    return -1;
}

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
    // Trigger volumes are mostly boxes and whoever walks through them a capsule.
    const btCollisionShape* sa = a.shape.get();
    const btCollisionShape* sb = b.shape.get();
    if (sa && sb) {
        int known = -1;
        if (sa->getShapeType() == BOX_SHAPE_PROXYTYPE && sb->getShapeType() == CAPSULE_SHAPE_PROXYTYPE)
            known = BoxCapsule(static_cast<const btBoxShape&>(*sa), a.co.getWorldTransform(),
                               static_cast<const btCapsuleShape&>(*sb), b.co.getWorldTransform());
        else if (sb->getShapeType() == BOX_SHAPE_PROXYTYPE && sa->getShapeType() == CAPSULE_SHAPE_PROXYTYPE)
            known = BoxCapsule(static_cast<const btBoxShape&>(*sb), b.co.getWorldTransform(),
                               static_cast<const btCapsuleShape&>(*sa), a.co.getWorldTransform());
        if (known >= 0) { return known == 1; }
    }
    return Touch(sa, &a.co, a.co.getWorldTransform(), sb, &b.co, b.co.getWorldTransform(), nullptr, nullptr);
}

}  // namespace hp
