#include "host/physics/PhysicsQueries.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "host/HostAccess.h"
#include "host/physics/BodyProxy.h"
#include "host/physics/ColliderProxy.h"
#include "host/physics/Lanes.h"
#include "host/physics/PhysicsWorld.h"
#include "host/physics/QueryTree.h"
#include "host/physics/ShapeCasts.h"
#include "host/physics/ShapeContacts.h"
#include "host/physics/ShapeQueries.h"

namespace hp {
namespace {

btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }
btTransform Pose(Quat r, Vec3 p) { return btTransform(btQuaternion(r.x, r.y, r.z, r.w), Bt(p)); }

// Two callbacks as one, for a walk that hands either kind of hit.
template <class A, class B>
struct Both : A, B {
    using A::operator();
    using B::operator();
};
// The same for a walk that tests a box only where the ray meets its bounds, as it does the other
// shapes: what it hands is then what a walk of the shapes alone would.
template <class A, class B>
struct BothAfterBounds : Both<A, B> {
    static constexpr bool kBoundsFirst = true;
};

// The face's normal of a box the tree tested, turned back by the inverse of the box's turn, as
// ShapeQueries::Ray does.
Vec3 BoxNormal(const QueryTree::BoxHit& h) {
    using V4 = ShapeTests::V4;
    const V4 face =
        V4{h.axis == 0 ? 1.0f : 0.0f, h.axis == 1 ? 1.0f : 0.0f, h.axis == 2 ? 1.0f : 0.0f, 0} * h.sign;
    const V4 back = ShapeTests::Turn(V4{-h.invRot[0], -h.invRot[1], -h.invRot[2], h.invRot[3]}, face);
    return {back[0], back[1], back[2]};
}

bool Usable(const RayQuery& q) { return q.maxDistance > 0 && !(q.direction == Vec3{}); }

}  // namespace

bool PhysicsQueries::LightHit::operator<(const LightHit& o) const {
    return t != o.t ? t < o.t : p->order < o.p->order;
}

// Inline: every query with a hit ends here. It reads only the proxy's first line: the handles
// are set from the life blocks kept there, without a look at the collider or the body.
[[gnu::always_inline]] inline void PhysicsQueries::FillHit(float t, Vec3 n, Vec3 point,
                                                           const ColliderProxy& p, RaycastHit& out) {
    out.point = point;
    out.normal = n;
    out.distance = t;
    HostAccess::Adopt(out.collider, p.collider, p.life);
    HostAccess::Adopt(out.rigidbody, p.rb, p.rbLife);
    out.isTrigger = p.trigger;
}

[[gnu::always_inline]] inline void PhysicsQueries::FillHit(const LightHit& h, Vec3 o, Vec3 d,
                                                           RaycastHit& out) {
    FillHit(h.t, h.n, o + d * h.t, *h.p, out);
}

// ---------------------------------------------------------------- rays

namespace {

// The nearest hit so far of a first-hit ray, leaving out the colliders `skip` names. A box's
// normal is turned into the world only once the nearest is known.
template <class Skip>
struct Nearest {
    Vec3 o, d;
    Skip skip;
    float t = 0;
    Vec3 n;
    ColliderProxy* p = nullptr;
    const float* boxTurn = nullptr;  // the nearest is a box of the tree: its inverse rotation
    int axis = 0;
    float sign = 0;

    bool Nearer(const ColliderProxy& c, float at) const {
        return !p || at < t || (at == t && c.order < p->order);
    }
    void Take(ColliderProxy& c, float at, float& tm) {
        p = &c;
        t = at;
        tm = at;
    }
    // The shape first: most candidates miss, and their colliders need not be looked at.
    void operator()(ColliderProxy& c, const ShapeFrame& f, float& tm) {
        float at;
        Vec3 nn;
        if (!ShapeQueries::Ray(f, o, d, tm, at, nn) || skip(c) || !Nearer(c, at)) return;
        Take(c, at, tm);
        // The hit's handle counts on the collider's life block: fetched while the walk goes on
        // (the tree fetches a box's itself, from its own copy).
        __builtin_prefetch(c.life);
        n = nn;
        boxTurn = nullptr;
    }
    void operator()(ColliderProxy& c, const QueryTree::BoxHit& h, float& tm) {
        if (skip(c) || !Nearer(c, h.t)) return;
        Take(c, h.t, tm);
        boxTurn = h.invRot;
        axis = h.axis;
        sign = h.sign;
    }
    Vec3 Normal() const {
        if (!boxTurn) return n;
        const Quat inv{boxTurn[0], boxTurn[1], boxTurn[2], boxTurn[3]};
        return inv.Inverse() * (ShapeTests::AxisVector(axis) * sign);
    }
};

}  // namespace

template <class Skip>
bool PhysicsQueries::FirstHit(const RayQuery& q, RaycastHit* hit, Skip skip) {
    if (!Usable(q)) return false;
    _world.SyncMoving();
    float tmax = q.maxDistance;
    Nearest<Skip> best{q.origin, q.direction, skip, 0, {}, nullptr, nullptr, 0, 0};
    _tree.RayFirst(q.origin, q.direction, tmax, q.filter, best);
    if (!best.p) return false;
    if (hit) FillHit({best.t, best.Normal(), best.p}, q.origin, q.direction, *hit);
    return true;
}

bool PhysicsQueries::Raycast(const RayQuery& q, RaycastHit* hit) {
    return FirstHit(q, hit, [](const ColliderProxy&) { return false; });
}

bool PhysicsQueries::Raycast(const RayQuery& q, RaycastHit* hit, const SceneObject* skip) {
    if (!skip) return Raycast(q, hit);
    return FirstHit(q, hit, [skip](const ColliderProxy& p) { return p.object && p.object->IsChildOf(skip); });
}

int PhysicsQueries::RaycastAll(const RayQuery& q, std::vector<RaycastHit>& out) {
    out.clear();
    if (!Usable(q)) return 0;
    _world.SyncMoving();
    _hits.clear();
    const Vec3 o = q.origin, d = q.direction;
    float tmax = q.maxDistance;
    // The tree tests its own boxes in the walk; other shapes come with their frames.
    auto shape = [&](ColliderProxy& p, const ShapeFrame& f, float& tm) {
        float t;
        Vec3 n;
        if (!ShapeQueries::Ray(f, o, d, tm, t, n)) return;
        _hits.push_back({t, n, &p});
    };
    auto box = [&](ColliderProxy& p, const QueryTree::BoxHit& h, float&) {
        _hits.push_back({h.t, BoxNormal(h), &p});
    };
    _tree.RayAll(o, d, tmax, q.filter, Both<decltype(shape), decltype(box)>{shape, box});
    // Each hit's handle counts on its collider's life block: fetched now that the walk no longer
    // waits on them, while the hits are put in order.
    for (const LightHit& h : _hits) __builtin_prefetch(h.p->life);
    // A few hits a ray: put in order one by one (counting the nearer ones, as the buffer form
    // does, measured slower here).
    for (size_t i = 1; i < _hits.size(); ++i) {
        const LightHit h = _hits[i];
        size_t j = i;
        for (; j > 0 && h < _hits[j - 1]; --j) _hits[j] = _hits[j - 1];
        _hits[j] = h;
    }
    out.resize(_hits.size());
    for (size_t i = 0; i < _hits.size(); ++i) FillHit(_hits[i], o, d, out[i]);
    return static_cast<int>(out.size());
}

namespace {

using V4 = Lanes::V4;
using V4i = Lanes::V4i;

uint32_t Bits(V4i m) { return static_cast<uint32_t>(Lanes::Bits(m)); }

// Bit j set where ts[j] < t, for the first 4 * Groups of ts.
template <size_t Groups>
[[gnu::always_inline]] inline uint32_t Nearer(const float* ts, float t) {
    const V4 at = V4{} + t;
    uint32_t bits = 0;
    for (size_t k = 0; k < Groups; ++k) {
        V4 v;
        __builtin_memcpy(&v, ts + 4 * k, sizeof v);
        bits |= Bits(v < at) << (4 * k);
    }
    return bits;
}

}  // namespace

template <size_t Groups>
bool PhysicsQueries::Ranked(Vec3 o, Vec3 d, std::span<RaycastHit> out) {
    // A ray's few hits come in no particular order, and a sort's compares are branches that go
    // either way: each hit's place is instead the count of the hits nearer than it, its distance
    // against all of theirs on lanes. Each hit is filled in its place at once. Two hits at the
    // same distance (whose order is that of their joins) share a place: the caller then puts
    // them in order again, and fills every place anew.
    uint32_t taken = 0, twice = 0;
    for (const LightHit& h : _hits) {
        const auto rank = static_cast<uint32_t>(std::popcount(Nearer<Groups>(_ts, h.t)));
        twice |= taken & (1u << rank);
        taken |= 1u << rank;
        FillHit(h, o, d, out[rank]);
    }
    return !twice;
}

bool PhysicsQueries::Ranked(Vec3 o, Vec3 d, std::span<RaycastHit> out) {
    const size_t n = _hits.size();
    if (n <= 4) return Ranked<1>(o, d, out);
    if (n <= 8) return Ranked<2>(o, d, out);
    return n <= kRanked && Ranked<4>(o, d, out);
}

QueryCount PhysicsQueries::RaycastBuffer(const RayQuery& q, std::span<RaycastHit> out) {
    if (out.empty() || !Usable(q)) return {};
    _world.SyncMoving();
    const size_t cap = out.size();
    StartHits();
    if (_hits.capacity() < cap) _hits.reserve(cap);
    const Vec3 o = q.origin, d = q.direction;
    float tmax = q.maxDistance;
    bool cutOff = false;
    // The hits as they come while they fit; then, once one more than fits has been seen, a
    // max-heap of the nearest so far, and nothing beyond the farthest kept matters. (The nearest
    // that fit are the same hits however they were kept: no two hits are equal.)
    auto take = [&](const LightHit& h, float& tm) {
        if (_hits.size() < cap) {
            Keep(h);
            return;
        }
        if (!cutOff) std::make_heap(_hits.begin(), _hits.end());
        cutOff = true;
        if (h < _hits.front()) {
            std::pop_heap(_hits.begin(), _hits.end());
            _hits.back() = h;
            std::push_heap(_hits.begin(), _hits.end());
        }
        tm = _hits.front().t;
    };
    auto shape = [&](ColliderProxy& p, const ShapeFrame& f, float& tm) {
        float t;
        Vec3 n;
        if (ShapeQueries::Ray(f, o, d, tm, t, n)) take({t, n, &p}, tm);
    };
    // The tree's own test of its boxes gives the bits the shape's would.
    auto box = [&](ColliderProxy& p, const QueryTree::BoxHit& h, float& tm) {
        take({h.t, BoxNormal(h), &p}, tm);
    };
    // Room for more hits than a ray meets walks the tree in no particular order, which costs less
    // than nearest first; a small buffer, which may fill early, walks nearest first, so that once
    // it is full the rest of the walk is cut short. Either way the nearest that fit are kept.
    BothAfterBounds<decltype(shape), decltype(box)> both{{shape, box}};
    if (cap >= kUnorderedFrom)
        _tree.RayAll(o, d, tmax, q.filter, both);
    else
        _tree.Ray(o, d, tmax, q.filter, both);
    const size_t n = _hits.size();
    if (cutOff || !Ranked(o, d, out.first(n))) {
        if (cutOff)
            std::sort_heap(_hits.begin(), _hits.end());
        else
            std::sort(_hits.begin(), _hits.end());
        for (size_t i = 0; i < n; ++i) FillHit(_hits[i], o, d, out[i]);
    }
    return {static_cast<int>(n), cutOff};
}

bool PhysicsQueries::Sweep(const SweepQuery& q, RaycastHit& hit) {
    if (!(q.maxDistance > 0) || q.direction == Vec3{} || !(q.radius > 0)) return false;
    _world.SyncMoving();
    const Vec3 a = q.a, b = q.b, d = q.direction;
    const float r = q.radius;
    const Vec3 mid = (a + b) * 0.5f, half = (b - a) * 0.5f;
    const Vec3 ext{std::fabs(half.x) + r, std::fabs(half.y) + r, std::fabs(half.z) + r};
    float tmax = q.maxDistance;
    struct {
        float t = 0;
        Vec3 n, point;
        ColliderProxy* p = nullptr;
    } best;
    // Nearest boxes first: once a hit is found, boxes entered later cannot hold a nearer one.
    _tree.SweptFirst(mid, d, ext, tmax, q.filter, [&](ColliderProxy& p, const ShapeFrame& f, float& tm) {
        float t;
        Vec3 n, point;
        if (ShapeCasts::Capsule(f, a, b, r, d, tm, t, n, point) != ShapeCasts::Result::Hit) return;
        if (!best.p || t < best.t || (t == best.t && p.order < best.p->order)) {
            best = {t, n, point, &p};
            tm = t;
        }
    });
    if (!best.p) return false;
    FillHit(best.t, best.n.Normalized(), best.point, *best.p, hit);
    return true;
}

bool PhysicsQueries::Sweep(const SweepQuery& q, RaycastHit& hit, SweepMemo& m) {
    _world.SyncMoving();
    if (Holds(q, m)) {
        m.seen = PhysicsWorld::LastChange();
        if (m.found) hit = m.hit;
        return m.found;
    }
    m.kept = true;
    m.world = &_world;
    m.a = q.a;
    m.b = q.b;
    m.direction = q.direction;
    m.radius = q.radius;
    m.maxDistance = q.maxDistance;
    m.mask = q.filter.mask;
    m.triggers = q.filter.triggers;
    m.seen = PhysicsWorld::LastChange();
    m.stillSeen = PhysicsWorld::LastStillChange();
    m.layers = SceneObject::LayerChangeCount();
    m.found = Sweep(q, hit);
    if (m.found) {
        m.hit = hit;
        m.hitStamp = hit.collider->Proxy()->stamp;
    }
    return m.found;
}

bool PhysicsQueries::Holds(const SweepQuery& q, const SweepMemo& m) {
    // The same sweep, and no collider that stays put came, changed or moved off since (one that
    // goes away is no nearer than the hit, unless it is the hit); no layer changed.
    if (!m.kept || m.world != &_world || !(m.a == q.a) || !(m.b == q.b) || !(m.direction == q.direction) ||
        m.radius != q.radius || m.maxDistance != q.maxDistance || m.mask != q.filter.mask ||
        m.triggers != q.filter.triggers || m.stillSeen != PhysicsWorld::LastStillChange() ||
        m.layers != SceneObject::LayerChangeCount())
        return false;
    if (m.found) {
        const Collider* c = m.hit.collider.Get();
        const ColliderProxy* p = c ? c->Proxy() : nullptr;
        if (!p || !_world.Holds(*p) || p->stamp != m.hitStamp || p->rb != m.hit.rigidbody.Get()) return false;
    }
    // A moving collider placed anew since, where the sweep goes, must not meet it first.
    const Vec3 end = q.direction * q.maxDistance;
    const float r = q.radius + 1e-3f * (1 + q.radius + q.maxDistance);
    const Vec3 e{r, r, r};
    const Vec3 lo = Vec3{std::min({q.a.x, q.b.x, q.a.x + end.x, q.b.x + end.x}),
                         std::min({q.a.y, q.b.y, q.a.y + end.y, q.b.y + end.y}),
                         std::min({q.a.z, q.b.z, q.a.z + end.z, q.b.z + end.z})} -
                    e;
    const Vec3 hi = Vec3{std::max({q.a.x, q.b.x, q.a.x + end.x, q.b.x + end.x}),
                         std::max({q.a.y, q.b.y, q.a.y + end.y, q.b.y + end.y}),
                         std::max({q.a.z, q.b.z, q.a.z + end.z, q.b.z + end.z})} +
                    e;
    bool beaten = false;
    _tree.MovingBox(lo, hi, [&](ColliderProxy& p) {
        if (beaten || p.stamp <= m.seen || !p.shape || !q.filter.Accepts(p)) return;
        float t;
        Vec3 n, point;
        if (ShapeCasts::Capsule(p.frame, q.a, q.b, q.radius, q.direction, q.maxDistance, t, n, point) ==
                ShapeCasts::Result::Hit &&
            (!m.found || t <= m.hit.distance))
            beaten = true;
    });
    return !beaten;
}

// ---------------------------------------------------------------- overlaps

void PhysicsQueries::FindSphere(const SphereQuery& q) {
    _found.clear();
    if (!(q.radius >= 0)) return;
    _world.SyncMoving();
    const Vec3 c = q.center;
    const float r = q.radius;
    _tree.Sphere(c, r, q.filter, [&](ColliderProxy& p, const ShapeFrame& f, bool inside) {
        if (inside || ShapeQueries::SphereOverlap(f, c, r)) _found.push_back({p.order, &p});
    });
}

void PhysicsQueries::FindCapsule(const CapsuleQuery& q) {
    _found.clear();
    if (!(q.radius >= 0)) return;
    _world.SyncMoving();
    const Vec3 a = q.a, b = q.b;
    const float r = q.radius;
    const Vec3 e{r, r, r};
    const Vec3 lo = Vec3{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)} - e;
    const Vec3 hi = Vec3{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} + e;
    _tree.Box(lo, hi, q.filter, [&](ColliderProxy& p) {
        if (p.shape && ShapeCasts::Overlap(p.frame, a, b, r)) _found.push_back({p.order, &p});
    });
}

void PhysicsQueries::FindBox(const BoxQuery& q) {
    _found.clear();
    _world.SyncMoving();
    const btBoxShape shape(Bt(q.halfExtents));
    const btTransform pose = Pose(q.rotation, q.center);
    btVector3 lo, hi;
    shape.getAabb(pose, lo, hi);
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btBoxShape*>(&shape));
    probe.setWorldTransform(pose);
    _tree.Box({lo.x(), lo.y(), lo.z()}, {hi.x(), hi.y(), hi.z()}, q.filter, [&](ColliderProxy& p) {
        if (!p.shape) return;
        if (_contacts.Touch(&shape, &probe, pose, p.shape.get(), &p.co, p.co.getWorldTransform(), nullptr,
                            nullptr))
            _found.push_back({p.order, &p});
    });
}

int PhysicsQueries::Output(std::vector<Collider*>& out) {
    std::sort(_found.begin(), _found.end());
    out.clear();
    out.reserve(_found.size());
    for (const Found& f : _found) out.push_back(f.p->collider);
    return static_cast<int>(out.size());
}

QueryCount PhysicsQueries::Output(std::span<Collider*> out) {
    const size_t n = std::min(_found.size(), out.size());
    if (n == _found.size())
        std::sort(_found.begin(), _found.end());
    else
        std::partial_sort(_found.begin(), _found.begin() + static_cast<std::ptrdiff_t>(n), _found.end());
    for (size_t i = 0; i < n; ++i) out[i] = _found[i].p->collider;
    return {static_cast<int>(n), n < _found.size()};
}

int PhysicsQueries::OverlapSphere(const SphereQuery& q, std::vector<Collider*>& out) {
    FindSphere(q);
    return Output(out);
}

QueryCount PhysicsQueries::OverlapSphere(const SphereQuery& q, std::span<Collider*> out) {
    FindSphere(q);
    return Output(out);
}

QueryCount PhysicsQueries::OverlapSphere(const SphereQuery& q, std::span<Collider* const> among,
                                         std::span<Collider*> out) {
    // The tests FindSphere's walk makes of each collider it reaches, asked of these alone.
    _found.clear();
    if (!(q.radius >= 0)) return {};
    _world.SyncMoving();
    const Vec3 c = q.center;
    const float r = q.radius;
    for (Collider* col : among) {
        ColliderProxy* p = col ? col->Proxy() : nullptr;
        if (!p || !_world.Holds(*p)) continue;
        bool inside = false;
        const ShapeFrame* f = _tree.SphereVisit(*p, c, r, q.filter, inside);
        if (f && (inside || ShapeQueries::SphereOverlap(*f, c, r))) _found.push_back({p->order, p});
    }
    return Output(out);
}

int PhysicsQueries::OverlapCapsule(const CapsuleQuery& q, std::vector<Collider*>& out) {
    FindCapsule(q);
    return Output(out);
}

QueryCount PhysicsQueries::OverlapCapsule(const CapsuleQuery& q, std::span<Collider*> out) {
    FindCapsule(q);
    return Output(out);
}

int PhysicsQueries::OverlapBox(const BoxQuery& q, std::vector<Collider*>& out) {
    FindBox(q);
    return Output(out);
}

QueryCount PhysicsQueries::OverlapBox(const BoxQuery& q, std::span<Collider*> out) {
    FindBox(q);
    return Output(out);
}

// ---------------------------------------------------------------- penetration

bool PhysicsQueries::Penetration(const Collider& a, Vec3 posA, Quat rotA, const Collider& b, Vec3 posB,
                                 Quat rotB, Vec3& dir, float& distance) const {
    // Each collider's shape as the world made it, placed at the asked poses.
    auto place = [](const Collider& c, Vec3 pos, Quat rot) {
        ShapeFrame f = ShapeFrame::Of(c, pos, rot);
        return Pose(f.rot, f.pos);
    };
    ColliderProxy* pa = a.Proxy();
    ColliderProxy* pb = b.Proxy();
    if (!pa || !pb || !pa->shape || !pb->shape) return false;
    btTransform ta = place(a, posA, rotA), tb = place(b, posB, rotB);
    btCollisionObject ca, cb;
    ca.setCollisionShape(pa->shape.get());
    ca.setWorldTransform(ta);
    cb.setCollisionShape(pb->shape.get());
    cb.setWorldTransform(tb);
    Vec3 n;
    float depth;
    if (!_contacts.Touch(pa->shape.get(), &ca, ta, pb->shape.get(), &cb, tb, &n, &depth)) return false;
    dir = n.Normalized();
    distance = -depth;
    return distance > 0;
}

}  // namespace hp
