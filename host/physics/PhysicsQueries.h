#pragma once
// The scene queries the Physics API forwards to: rays, sphere and capsule sweeps, overlaps and
// penetration, answered from the query tree with exact shape tests. Each takes a small struct
// of what it asks; the buffer forms say how many results they wrote and whether more were found
// than the buffer holds. Moving colliders are brought up to date before each query.
//
// Distances are in world units (metres); directions are unit length.

#include <cstdint>
#include <span>
#include <vector>

#include "host/physics/QueryFilter.h"
#include "platform/Physics.h"

class btConvexShape;
class btTransform;

namespace hp {

class PhysicsWorld;
class QueryTree;
class ShapeContacts;
struct ColliderProxy;

struct RayQuery {
    Vec3 origin;
    Vec3 direction;  // unit length
    float maxDistance = Physics::Infinity;
    QueryFilter filter;
};

// A capsule between the centres of its two caps (the same point for a sphere) moved along a
// unit direction.
struct SweepQuery {
    Vec3 a, b;
    float radius = 0;
    Vec3 direction;
    float maxDistance = Physics::Infinity;
    QueryFilter filter;
};

struct SphereQuery {
    Vec3 center;
    float radius = 0;
    QueryFilter filter;
};

struct CapsuleQuery {
    Vec3 a, b;  // cap centres
    float radius = 0;
    QueryFilter filter;
};

struct BoxQuery {
    Vec3 center;
    Vec3 halfExtents;
    Quat rotation;
    QueryFilter filter;
};

// What a buffer form wrote: `count` entries, and `cutOff` when more were found than fit.
struct QueryCount {
    int count = 0;
    bool cutOff = false;
};

class PhysicsQueries {
public:
    PhysicsQueries(PhysicsWorld& world, QueryTree& tree, const ShapeContacts& contacts)
        : _world(world), _tree(tree), _contacts(contacts) {}

    // The nearest hit (none asked for: whether there is one).
    bool Raycast(const RayQuery& q, RaycastHit* hit);
    // The nearest hit of a collider that is neither on `skip` nor below it (all: none given).
    bool Raycast(const RayQuery& q, RaycastHit* hit, const SceneObject* skip);
    // Every collider the ray meets, nearest first, into a list the caller keeps (cleared first).
    int RaycastAll(const RayQuery& q, std::vector<RaycastHit>& out);
    // The nearest hits that fit, nearest first.
    QueryCount RaycastBuffer(const RayQuery& q, std::span<RaycastHit> out);
    // The first collider the moving capsule meets, leaving out those it touches where it starts.
    bool Sweep(const SweepQuery& q, RaycastHit& hit);
    // The same, answered from the memo while it still holds, and kept there.
    bool Sweep(const SweepQuery& q, RaycastHit& hit, SweepMemo& memo);

    // Every collider touching the volume, in the order they joined the world, into a list (cleared
    // first) or the first that fit into a buffer.
    int OverlapSphere(const SphereQuery& q, std::vector<Collider*>& out);
    QueryCount OverlapSphere(const SphereQuery& q, std::span<Collider*> out);
    // The same answer restricted to the colliders of `among` (each listed once).
    QueryCount OverlapSphere(const SphereQuery& q, std::span<Collider* const> among,
                             std::span<Collider*> out);
    int OverlapCapsule(const CapsuleQuery& q, std::vector<Collider*>& out);
    QueryCount OverlapCapsule(const CapsuleQuery& q, std::span<Collider*> out);
    int OverlapBox(const BoxQuery& q, std::vector<Collider*>& out);
    QueryCount OverlapBox(const BoxQuery& q, std::span<Collider*> out);

    // How far and along which direction a, placed at (posA, rotA), must move to leave b placed at
    // (posB, rotB); false when they do not overlap.
    bool Penetration(const Collider& a, Vec3 posA, Quat rotA, const Collider& b, Vec3 posB, Quat rotB,
                     Vec3& dir, float& distance) const;

private:
    struct LightHit {
        float t;
        Vec3 n;
        ColliderProxy* p;
        bool operator<(const LightHit& o) const;
    };
    // A collider an overlap found, with its join order beside it for the sort.
    struct Found {
        uint64_t order;
        ColliderProxy* p;
        bool operator<(const Found& o) const { return order < o.order; }
    };

    // The nearest hit of a collider skip(proxy) does not leave out.
    template <class Skip>
    bool FirstHit(const RayQuery& q, RaycastHit* hit, Skip skip);
    // Whether what the memo kept is still the sweep's answer.
    bool Holds(const SweepQuery& q, const SweepMemo& memo);
    void FindSphere(const SphereQuery& q);
    void FindCapsule(const CapsuleQuery& q);
    void FindBox(const BoxQuery& q);
    int Output(std::vector<Collider*>& out);
    QueryCount Output(std::span<Collider*> out);
    // The hits of _hits filled into `out` (as many) in order, when there are at most kRanked
    // and no two at the same distance; else false, and the caller puts them in order.
    static constexpr size_t kRanked = 16;
    // Buffers of at least this many places are filled from a walk in no particular order.
    static constexpr size_t kUnorderedFrom = 16;
    static constexpr float kNoHits[4] = {Physics::Infinity, Physics::Infinity, Physics::Infinity,
                                         Physics::Infinity};
    bool Ranked(Vec3 o, Vec3 d, std::span<RaycastHit> out);
    template <size_t Groups>
    bool Ranked(Vec3 o, Vec3 d, std::span<RaycastHit> out);
    // A query's hits are kept in _hits, the distances of the first kRanked also in _ts (the
    // rest of it: no hit).
    void StartHits() {
        _hits.clear();
        for (size_t k = 0; k < kRanked; k += 4) __builtin_memcpy(_ts + k, kNoHits, sizeof kNoHits);
    }
    void Keep(const LightHit& h) {
        if (_hits.size() < kRanked) _ts[_hits.size()] = h.t;
        _hits.push_back(h);
    }
    static void FillHit(float t, Vec3 n, Vec3 point, const ColliderProxy& p, RaycastHit& out);
    static void FillHit(const LightHit& h, Vec3 o, Vec3 d, RaycastHit& out);

    PhysicsWorld& _world;
    QueryTree& _tree;
    const ShapeContacts& _contacts;
    std::vector<LightHit> _hits;
    alignas(16) float _ts[kRanked] = {};
    std::vector<Found> _found;
};

}  // namespace hp
