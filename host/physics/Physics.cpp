// The scripts' physics API: settings kept here, queries answered by the current world.

#include <array>

#include "host/physics/PhysicsWorld.h"
#include "host/scene/Runtime.h"
#include "platform/Physics.h"

namespace hp {
namespace {

Vec3 g_gravity{0, -9.81f, 0};
std::array<uint32_t, 32> g_ignore{};  // bit b of entry a: layers a and b pass through each other

bool HitsTriggers(QueryTriggerInteraction q) {
    // The global setting is read at each query, so a change to it counts from the next one on.
    return q == QueryTriggerInteraction::UseGlobal ? Physics::queriesHitTriggers
                                                   : q == QueryTriggerInteraction::Collide;
}

}  // namespace

Vec3 Physics::Gravity() { return g_gravity; }

void Physics::SetGravity(Vec3 g) {
    // Kept here even when there is no world to tell.
    g_gravity = g;
    if (auto* w = PhysicsWorld::Current()) w->ApplyGravity(g);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    // Besides naming no layer, a number outside 0 to 31 would make the shifts below undefined.
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    if (ignore) {
        // Both entries are written so that the table stays symmetric and either order of asking
        // gives the same answer: layers 3 and 5 set bit 5 of entry 3 and bit 3 of entry 5.
        g_ignore[static_cast<size_t>(a)] |= 1u << b;
        g_ignore[static_cast<size_t>(b)] |= 1u << a;
    } else {
        g_ignore[static_cast<size_t>(a)] &= ~(1u << b);
        g_ignore[static_cast<size_t>(b)] &= ~(1u << a);
    }
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return (g_ignore[static_cast<size_t>(a)] >> b) & 1u;
}

void Physics::SyncTransforms() {
    if (auto* w = PhysicsWorld::Current()) w->SyncAll();
}

uint64_t Physics::ChangeCount() {
    // Moved colliders are placed as a query would place them first.
    if (auto* w = PhysicsWorld::Current()) w->SyncMoving();
    return PhysicsWorld::ChangeCount();
}

namespace {

// Inline: every query starts here, and the world is a kept pointer away.
PhysicsQueries* Queries() {
    // Null when there is no current world; every caller below checks for this and reports nothing
    // found.
    auto* w = Runtime::CurrentSystem<PhysicsWorld>();
    return w ? &w->Queries() : nullptr;
}

// Most directions come in unit length already. Normalising divides by the square root of the
// squared length, which is exactly 1 for a squared length of 1 or of the float just above it (and
// for no other), and dividing by 1 gives the direction back unchanged: both are skipped, and
// with them a square root and a division on the ray's way in.
[[gnu::always_inline]] inline Vec3 Unit(Vec3 d) {
    const float sq = d.SqrMagnitude();
    // The second constant is 1 + 2^-23. Its root lies just under 1 + 2^-24, halfway to the next
    // float, and so rounds to 1. A direction of (0, 0, 2) has a squared length of 4 and is
    // normalised.
    return sq == 1.0f || sq == 0x1.000002p+0f ? d : d.Normalized();
}

[[gnu::always_inline]] inline RayQuery RayOf(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                             QueryTriggerInteraction q) {
    // With a unit direction, maxDistance and the hit distances are world distances whatever length
    // the caller's direction had. The trigger choice is settled here, so the walk sees a plain
    // bool.
    return {origin, Unit(direction), maxDistance, {mask.value, HitsTriggers(q)}};
}

}  // namespace

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction q) {
    auto* w = Queries();
    // Without a hit to fill, the walk still looks for the nearest collider; only the filling is
    // left out.
    return w && w->Raycast(RayOf(origin, direction, maxDistance, mask, q), nullptr);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction q) {
    auto* w = Queries();
    // On a miss, hit keeps what it held before, so it may be read only when the result is true.
    return w && w->Raycast(RayOf(origin, direction, maxDistance, mask, q), &hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction q) {
    auto* w = Queries();
    return w && w->Raycast(RayOf(ray.origin, ray.direction, maxDistance, mask, q), &hit);
}

bool Physics::RaycastSkipping(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
                              QueryTriggerInteraction q, const SceneObject* skip) {
    auto* w = Queries();
    // Colliders whose object is a child of skip, as IsChildOf tells, are passed through, and the
    // ray can still hit what lies behind them. A null skip makes this a plain raycast.
    return w && w->Raycast(RayOf(ray.origin, ray.direction, maxDistance, mask, q), &hit, skip);
}

bool Physics::Linecast(Vec3 start, Vec3 end, RaycastHit& hit, LayerMask mask, QueryTriggerInteraction q) {
    Vec3 d = end - start;
    float len = d.Magnitude();
    // Two equal points give no direction, and the division below would be by zero.
    if (len <= 0) return false;
    // The segment's length is the range, so nothing past end is hit: (0, 0, 0) to (0, 0, 4) casts
    // along (0, 0, 1) for 4.
    return Raycast(start, d / len, hit, len, mask, q);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, LayerMask mask,
                                            QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    RaycastAll(ray, out, maxDistance, mask, q);
    return out;
}

int Physics::RaycastAll(const Ray& ray, std::vector<RaycastHit>& results, float maxDistance, LayerMask mask,
                        QueryTriggerInteraction q) {
    auto* w = Queries();
    if (!w) {
        // Cleared as the world's own query does, so that a reused vector never shows the hits of
        // an earlier ray.
        results.clear();
        return 0;
    }
    return w->RaycastAll(RayOf(ray.origin, ray.direction, maxDistance, mask, q), results);
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, LayerMask mask,
                             QueryTriggerInteraction q) {
    auto* w = Queries();
    // The hits come nearest first, and when there are too many the nearest that fit are kept: with
    // room for 4 and 6 colliders hit, the count is 4. Whether some were left out is not passed on.
    return w ? w->RaycastBuffer(RayOf(ray.origin, ray.direction, maxDistance, mask, q), results).count : 0;
}

bool Physics::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                         LayerMask mask, QueryTriggerInteraction q) {
    auto* w = Queries();
    // A capsule with both ends at one point is a sphere. The radius must be above zero here, while
    // the overlap queries also take zero.
    return w &&
           w->Sweep({origin, origin, radius, Unit(direction), maxDistance, {mask.value, HitsTriggers(q)}},
                    hit);
}

bool Physics::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                         LayerMask mask, QueryTriggerInteraction q, SweepMemo& memo) {
    auto* w = Queries();
    // The memo must outlive the call to be of use: the same sweep asked again is answered from it
    // as long as no change could alter the result. Other arguments cause a new sweep, which
    // overwrites it, so each repeated sweep wants its own memo.
    return w &&
           w->Sweep({origin, origin, radius, Unit(direction), maxDistance, {mask.value, HitsTriggers(q)}},
                    hit, memo);
}

bool Physics::CapsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, RaycastHit& hit,
                          float maxDistance, LayerMask mask, QueryTriggerInteraction q) {
    auto* w = Queries();
    // The points are the centres of the round ends, not the tips: y = 0.5 and y = 1.5 with radius
    // 0.5 reach from y = 0 to y = 2.
    return w &&
           w->Sweep({point1, point2, radius, Unit(direction), maxDistance, {mask.value, HitsTriggers(q)}},
                    hit);
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, LayerMask mask,
                                              QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    // Colliders come in the order they joined the world, not by distance.
    if (auto* w = Queries()) w->OverlapSphere({center, radius, {mask.value, HitsTriggers(q)}}, out);
    return out;
}

int Physics::OverlapSphereNonAlloc(Vec3 center, float radius, std::span<Collider*> results, LayerMask mask,
                                   QueryTriggerInteraction q) {
    auto* w = Queries();
    // When more are found than fit, those that joined the world first are kept, which need not be
    // the nearest.
    return w ? w->OverlapSphere({center, radius, {mask.value, HitsTriggers(q)}}, results).count : 0;
}

int Physics::OverlapSphereAmong(Vec3 center, float radius, std::span<Collider* const> among,
                                std::span<Collider*> results, LayerMask mask, QueryTriggerInteraction q) {
    auto* w = Queries();
    // Tests the listed colliders one by one instead of walking the tree, passing over null ones
    // and those this world does not hold. The results are in join order, not in the order of the
    // list.
    return w ? w->OverlapSphere({center, radius, {mask.value, HitsTriggers(q)}}, among, results).count : 0;
}

bool Physics::CheckSphere(Vec3 center, float radius, LayerMask mask, QueryTriggerInteraction q) {
    Collider* one[1];
    // Room for one is enough for a yes or no, though all overlaps are gathered before the first is
    // picked, so this costs about as much as the full query.
    return OverlapSphereNonAlloc(center, radius, one, mask, q) > 0;
}

std::vector<Collider*> Physics::OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation, LayerMask mask,
                                           QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    // Sizes are measured from the center: half extents of (1, 1, 1) make a box 2 units on a side.
    if (auto* w = Queries())
        w->OverlapBox({center, halfExtents, orientation, {mask.value, HitsTriggers(q)}}, out);
    return out;
}

int Physics::OverlapBoxNonAlloc(Vec3 center, Vec3 halfExtents, std::span<Collider*> results, Quat orientation,
                                LayerMask mask, QueryTriggerInteraction q) {
    auto* w = Queries();
    return w ? w->OverlapBox({center, halfExtents, orientation, {mask.value, HitsTriggers(q)}}, results).count
             : 0;
}

std::vector<Collider*> Physics::OverlapCapsule(Vec3 point0, Vec3 point1, float radius, LayerMask mask,
                                               QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    if (auto* w = Queries()) w->OverlapCapsule({point0, point1, radius, {mask.value, HitsTriggers(q)}}, out);
    return out;
}

int Physics::OverlapCapsuleNonAlloc(Vec3 point0, Vec3 point1, float radius, std::span<Collider*> results,
                                    LayerMask mask, QueryTriggerInteraction q) {
    auto* w = Queries();
    // A negative or NaN radius finds nothing; a radius of zero tests the bare segment.
    return w ? w->OverlapCapsule({point0, point1, radius, {mask.value, HitsTriggers(q)}}, results).count : 0;
}

bool Physics::CheckCapsule(Vec3 point0, Vec3 point1, float radius, LayerMask mask,
                           QueryTriggerInteraction q) {
    Collider* one[1];
    return OverlapCapsuleNonAlloc(point0, point1, radius, one, mask, q) > 0;
}

bool Physics::ComputePenetration(const Collider& a, Vec3 posA, Quat rotA, const Collider& b, Vec3 posB,
                                 Quat rotB, Vec3& direction, float& distance) {
    auto* w = Queries();
    // The given poses stand in for the colliders' own, but both colliders still need a proxy with
    // a shape, or the result is false. Bullet's depth is negative when shapes overlap, so -0.2
    // becomes a distance of 0.2. Shapes that merely touch may have direction and distance written
    // and still give false, so read them only on true.
    return w && w->Penetration(a, posA, rotA, b, posB, rotB, direction, distance);
}

}  // namespace hp
