#pragma once
// The bounding-volume trees the scene queries walk. Colliders that never moved sit in a flat tree
// of our own, built by the surface-area heuristic once the scene is loaded: tight boxes, four
// children to a node with their boxes side by side (one node tests all four at once), and each
// subtree's colliders in one run. Static colliders that join later wait in a short list until
// enough gather to rebuild; those that leave are blanked in place. Colliders that move live in
// Bullet's dynamic tree (btDbvt), their leaves kept a little loose so small moves cost nothing.
// Bullet's static tree still holds a leaf for every static collider: that leaf is the collider's
// handle, the flat tree only a copy.
//
// Rays walk nearest child first, so a first-hit ray stops as soon as nothing nearer is left.
// Short rays and casts need not start at the top: a few grids of loose cells over the flat tree
// (each level's cells half the size of the one above) name, for each cell, up to four subtrees
// that hold everything whose box reaches into the cell. A walk whose box fits in one cell starts
// from those, skipping the levels above. A first-hit ray tries a short reach first and goes on
// past it only when that found nothing.

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/physics/ColliderProxy.h"
#include "host/physics/Lanes.h"
#include "host/physics/QueryFilter.h"
#include "host/physics/RayGrid.h"
#include "host/physics/ShapeTests.h"

namespace hp {
class QueryTree : Lanes {
public:
    QueryTree();
    ~QueryTree();
    QueryTree(const QueryTree&) = delete;
    QueryTree& operator=(const QueryTree&) = delete;

    void Insert(ColliderProxy& p, bool dynamic);
    // After p's bounds changed.
    void Update(ColliderProxy& p);
    void Remove(ColliderProxy& p);
    // Rebuilds the flat tree from every static collider.
    void Optimize();
    // Rebuilds it when enough static colliders came or went since it was built. The world calls
    // this once a step, so that no query ever builds (or allocates); until then the newcomers
    // are walked one by one.
    void Maintain() {
        if (_fresh.size() > 16 + _slot.size() / 32 || _holes > 16 + _slot.size() / 4) Build();
    }
    int LeafCount() const { return _static.m_leaves + _dynamic.m_leaves; }
    // Checks the structure: every box holds what lies below it, every collider is found exactly
    // once, the walk's stack is deep enough. Empty when sound, else the first fault found.
    std::string Validate() const;

    // The filter's copy of every collider's layer, after some object changed its layer.
    void RefreshTags();

    // A box of the flat tree that a ray meets, tested by the walk itself: where the ray enters,
    // the face (axis and sign in the box's own frame) and the box's turn (its inverse rotation,
    // x, y, z, w) to bring the face's normal into the world.
    struct BoxHit {
        float t;
        int axis;
        float sign;
        const float* invRot;
    };

    // Visits every collider the filter accepts whose box the ray meets before `tmax`, nearest
    // boxes first in the flat tree; fn(proxy, frame, tmax) may lower tmax. The frame is the
    // collider's own or the tree's copy of it, whichever is at hand. A callback that also takes
    // fn(proxy, BoxHit, tmax) is handed the flat tree's boxes already tested, only those met.
    template <class F>
    void Ray(Vec3 o, Vec3 d, float& tmax, const QueryFilter& filter, F&& fn) {
        RayWalk<true, false, false>(o, d, {}, tmax, filter, fn);
    }
    // The same for callers that keep only the nearest hit: a collider may be visited twice (once
    // for the short reach tried first, once beyond it), so fn must keep the nearer of the two.
    template <class F>
    void RayFirst(Vec3 o, Vec3 d, float& tmax, const QueryFilter& filter, F&& fn) {
        RayWalk<true, false, true>(o, d, {}, tmax, filter, fn);
    }
    // The same in no particular order, for callers that keep every hit.
    template <class F>
    void RayAll(Vec3 o, Vec3 d, float& tmax, const QueryFilter& filter, F&& fn) {
        RayWalk<false, false, false>(o, d, {}, tmax, filter, fn);
    }
    // A box of half size `ext` round o moved along d: every collider whose box it meets before
    // tmax, nearest first (the ray from o against boxes grown by ext).
    template <class F>
    void Swept(Vec3 o, Vec3 d, Vec3 ext, float& tmax, const QueryFilter& filter, F&& fn) {
        RayWalk<true, true, false>(o, d, ext, tmax, filter, fn);
    }
    // The same for the nearest hit only, as RayFirst.
    template <class F>
    void SweptFirst(Vec3 o, Vec3 d, Vec3 ext, float& tmax, const QueryFilter& filter, F&& fn) {
        RayWalk<true, true, true>(o, d, ext, tmax, filter, fn);
    }
    // The same three seeing every layer and the triggers.
    template <class F>
    void Ray(Vec3 o, Vec3 d, float& tmax, F&& fn) {
        Ray(o, d, tmax, QueryFilter{}, fn);
    }
    template <class F>
    void RayFirst(Vec3 o, Vec3 d, float& tmax, F&& fn) {
        RayFirst(o, d, tmax, QueryFilter{}, fn);
    }
    template <class F>
    void RayAll(Vec3 o, Vec3 d, float& tmax, F&& fn) {
        RayAll(o, d, tmax, QueryFilter{}, fn);
    }
    template <class F>
    void Swept(Vec3 o, Vec3 d, Vec3 ext, float& tmax, F&& fn) {
        Swept(o, d, ext, tmax, QueryFilter{}, fn);
    }
    // Visits every collider whose box overlaps [lo, hi]: all of them, or those the filter accepts.
    template <class F>
    void Box(Vec3 lo, Vec3 hi, F&& fn) {
        BoxWalk(lo, hi, nullptr, fn);
    }
    template <class F>
    void Box(Vec3 lo, Vec3 hi, const QueryFilter& filter, F&& fn) {
        BoxWalk(lo, hi, &filter, fn);
    }
    // Only the colliders that move (their loose boxes overlap [lo, hi]), for a caller that has no
    // use for static ones.
    template <class F>
    void MovingBox(Vec3 lo, Vec3 hi, F&& fn) {
        DbvtBox(_dynamic.m_root, lo, hi, fn);
    }
    // What Sphere would hand fn for this one collider, without a walk: the frame (none when it
    // would not visit it) and whether the whole box lies inside.
    const ShapeFrame* SphereVisit(const ColliderProxy& p, Vec3 c, float r, const QueryFilter& filter,
                                  bool& inside) const;
    // Visits every collider the filter accepts whose box reaches within r of c; fn(proxy, frame,
    // inside) is told when the whole box lies inside the sphere, so the shape itself needs no test.
    template <class F>
    void Sphere(Vec3 c, float r, F&& fn) {
        Sphere(c, r, QueryFilter{}, fn);
    }
    template <class F>
    void Sphere(Vec3 c, float r, const QueryFilter& filter, F&& fn) {
        FlatSphere(c, r, filter, fn);
        const float r2 = r * r;
        for (size_t i = 0; i < _fresh.size(); ++i)
            if (filter.Accepts(*_fresh[i]) && BoxDistSq(_fresh[i]->lo, _fresh[i]->hi, c) <= r2)
                fn(*_fresh[i], _fresh[i]->frame, false);
        Vec3 e{r, r, r};
        DbvtBox(_dynamic.m_root, c - e, c + e, [&](ColliderProxy& p) {
            if (filter.Accepts(p) && BoxDistSq(p.lo, p.hi, c) <= r2) fn(p, p.frame, false);
        });
    }

private:
    // Validate's parts, in the order it runs them (QueryTreeCheck.cpp).
    std::string ValidateBulletTrees(std::unordered_set<const ColliderProxy*>& inStatic) const;
    std::string ValidateItems(const std::unordered_set<const ColliderProxy*>& inStatic) const;
    std::string ValidateFlatTree() const;

    using V4 = Lanes::V4;
    using V4i = Lanes::V4i;

    // A node of the flat tree: up to four children, their boxes lane by lane. A child with
    // count > 0 is a leaf, items[child, child + count); else child is the node's index.
    struct alignas(64) Wide {
        V4 lox, loy, loz, hix, hiy, hiz;
        uint32_t child[4];
        uint8_t count[4];
        int lanes;  // bit per child present
    };
    // One bit per child that is a leaf (count > 0; counts are under 8).
    static int LeafLanes(const Wide& w) {
        uint32_t c;
        __builtin_memcpy(&c, w.count, sizeof c);
        c |= (c >> 1) | (c >> 2);
        // Each byte's low bit to bits 28..31.
        return static_cast<int>(((c & 0x01010101u) * 0x10204080u) >> 28);
    }
    // The items below each child, for subtrees taken whole.
    struct WideSpan {
        uint32_t first[4], count[4];
    };
    // A collider in the flat tree with a copy of its shape, two cache lines in all: a ray that
    // meets a box reads only the first.
    struct alignas(64) Item {
        ColliderProxy* p;  // none once the collider left
        ShapeFrame frame;
        Vec3 lo, hi;
    };
    // The part of an item a ray reads, apart from the rest: a box's pose and size in lanes, so
    // that its test reads one cache line and turns nothing into lanes, and where a hit on it
    // reads next (the collider's record and its life block), to be fetched at once.
    struct alignas(64) RayItem {
        V4 pos;  // the fourth lane 1 for a box the ray tests itself (else the caller tests the frame)
        V4 invRot;
        V4 half;                // the fourth lane 0
        ColliderProxy* p;       // none once the collider left
        const LifeBlock* life;  // the collider's
        V4 Half() const { return half; }
        bool Box() const { return pos[3] != 0; }
    };
    struct RaySetup {
        Vec3 o, inv;
        V4 o4, d4, inv4;  // the ray's origin, unit direction and inv in lanes (fourth lane 0)
    };
    // The first hit of a short ray (or of a long one's first stretch) from the grid; false when
    // the tree must look on from `from`.
    template <class F>
    bool GridRay(V4 o4, V4 d4, V4 inv4, float& tmax, float& from, const QueryFilter& filter, F& fn) {
        float near = Min(tmax, _grid.Reach(d4));
        const float limit = near;
        // A box that spans cells is met again in the next: its test there would give what it
        // gave (a hit no nearer, or a miss), so the last two tested are not tested again.
        uint32_t last[2] = {~0u, ~0u};
        auto visit = [&](uint32_t key, float& tm) __attribute__((always_inline)) {
            const uint32_t item = RayGroup::Item(key);
            if constexpr (kTestsBoxes<F>) {
                if (RayGroup::Box(key)) {
                    if (item == last[0] || item == last[1]) return;
                    last[1] = last[0];
                    last[0] = item;
                    TestBox(_rayItems[item], o4, d4, tm, fn);
                    return;
                }
            }
            const Item& it = _items[item];
            if (it.p) fn(*it.p, it.frame, tm);
        };
        const float seen = _grid.Walk(o4, d4, inv4, near, filter, visit);
        // Everything up to the nearer of `seen` and `near` was handed over.
        if (near <= seen && (near < limit || limit == tmax)) {
            tmax = near;
            return true;
        }
        from = Min(seen, limit) * 0.999f;
        if (near < limit) tmax = near;
        return false;
    }
    template <class F>
    static constexpr bool kTestsBoxes = std::is_invocable_v<F&, ColliderProxy&, const BoxHit&, float&>;
    template <class F>
    static constexpr bool kBoundsFirst = requires {
        requires F::kBoundsFirst;
    };
    struct Entry {
        const btDbvtNode* node;
        float t;
    };
    struct FlatEntry {
        uint32_t index, count;  // as a Wide child
        float t;
    };

    using Lanes::Max;
    using Lanes::Min;
    static int Min(int a, int b) { return a < b ? a : b; }
    static int Max(int a, int b) { return a > b ? a : b; }
    // Whether the ray meets the box within tmax, and where it enters.
    [[gnu::always_inline]] static bool Slab(const Vec3& lo, const Vec3& hi, const RaySetup& r, float tmax,
                                            float& t) {
        float tx1 = (lo.x - r.o.x) * r.inv.x, tx2 = (hi.x - r.o.x) * r.inv.x;
        float ty1 = (lo.y - r.o.y) * r.inv.y, ty2 = (hi.y - r.o.y) * r.inv.y;
        float tz1 = (lo.z - r.o.z) * r.inv.z, tz2 = (hi.z - r.o.z) * r.inv.z;
        t = Max(Max(Min(tx1, tx2), Min(ty1, ty2)), Max(Min(tz1, tz2), 0.0f));
        float t1 = Min(Min(Max(tx1, tx2), Max(ty1, ty2)), Min(Max(tz1, tz2), tmax));
        return t <= t1;
    }
    // Slab for a Bullet node's box grown by e, on lanes (the fourth unused): the same sums and picks.
    [[gnu::always_inline]] static bool NodeSlab(const btDbvtNode* n, V4 o, V4 inv, V4 e, float tmax,
                                                float& t) {
        static_assert(sizeof(btVector3) == sizeof(V4), "a Bullet vector is four floats");
        V4 lo, hi;
        __builtin_memcpy(&lo, &n->volume.Mins(), sizeof lo);
        __builtin_memcpy(&hi, &n->volume.Maxs(), sizeof hi);
        const V4 t1 = (lo - e - o) * inv, t2 = (hi + e - o) * inv;
        const V4 tn = Min(t1, t2), tf = Max(t1, t2);
        t = Max(Max(tn[0], tn[1]), Max(tn[2], 0.0f));
        return t <= Min(Min(tf[0], tf[1]), Min(tf[2], tmax));
    }
    static bool Overlap(const Vec3& alo, const Vec3& ahi, const Vec3& blo, const Vec3& bhi) {
        return alo.x <= bhi.x && ahi.x >= blo.x && alo.y <= bhi.y && ahi.y >= blo.y && alo.z <= bhi.z &&
               ahi.z >= blo.z;
    }
    // Squared distance from c to the box (0 inside).
    static float BoxDistSq(const Vec3& lo, const Vec3& hi, Vec3 c) {
        float dx = Max(Max(lo.x - c.x, c.x - hi.x), 0.0f);
        float dy = Max(Max(lo.y - c.y, c.y - hi.y), 0.0f);
        float dz = Max(Max(lo.z - c.z, c.z - hi.z), 0.0f);
        return dx * dx + dy * dy + dz * dz;
    }
    // Squared distance from c to the box's farthest corner.
    static float BoxFarSq(const Vec3& lo, const Vec3& hi, Vec3 c) {
        float dx = Max(c.x - lo.x, hi.x - c.x), dy = Max(c.y - lo.y, hi.y - c.y),
              dz = Max(c.z - lo.z, hi.z - c.z);
        return dx * dx + dy * dy + dz * dz;
    }
    static Vec3 Lo(const btDbvtNode* n) {
        const btVector3& v = n->volume.Mins();
        return {v.x(), v.y(), v.z()};
    }
    static Vec3 Hi(const btDbvtNode* n) {
        const btVector3& v = n->volume.Maxs();
        return {v.x(), v.y(), v.z()};
    }

    void Build();
    struct Binary;

    template <class F>
    void BoxWalk(Vec3 lo, Vec3 hi, const QueryFilter* filter, F& fn) {
        FlatBox(lo, hi, filter, fn);
        for (size_t i = 0; i < _fresh.size(); ++i)
            if ((!filter || filter->Accepts(*_fresh[i])) && Overlap(_fresh[i]->lo, _fresh[i]->hi, lo, hi))
                fn(*_fresh[i]);
        DbvtBox(_dynamic.m_root, lo, hi, [&](ColliderProxy& p) {
            if (!filter || filter->Accepts(p)) fn(p);
        });
    }

    // A box of the tree tested by the walk: the same turn and slabs as the shape's own ray test;
    // inside its tight box the exact test is as cheap as the box's, and reads only the copy.
    template <class F>
    [[gnu::always_inline]] static void TestBox(const RayItem& b, V4 o, V4 d, float& tmax, F& fn) {
        int axis;
        float sign;
        float t;
        const V4 q = b.invRot;
        if (ShapeTests::RayBox(ShapeTests::Turn(q, o - b.pos), ShapeTests::Turn(q, d), tmax, b.Half(), t,
                               axis, sign)) {
            __builtin_prefetch(b.p);
            __builtin_prefetch(b.life);
            fn(*b.p, BoxHit{t, axis, sign, reinterpret_cast<const float*>(&b.invRot)}, tmax);
        }
    }
    // The colliders of one leaf that the filter accepts and the ray meets.
    template <bool Fat, class F>
    void RayLeaf(uint32_t first, uint32_t count, const RaySetup& r, Vec3 ext, float& tmax,
                 const QueryFilter& filter, F& fn) {
        float t;
        const uint8_t* tags = _tags.data();
        for (uint32_t k = first, end = first + count; k < end; ++k) {
            if (!filter.Accepts(tags[k])) continue;
            if constexpr (!Fat && kTestsBoxes<F>) {
                const RayItem& b = _rayItems[k];
                if (b.Box()) {
                    // A callback that asks has a box of a shared leaf tested only once the ray
                    // meets its bounds, as every other shape is.
                    if constexpr (kBoundsFirst<F>)
                        if (count > 1 && !Slab(_items[k].lo, _items[k].hi, r, tmax, t)) continue;
                    TestBox(b, r.o4, r.d4, tmax, fn);
                    continue;
                }
            }
            const Item& it = _items[k];
            if (!it.p) continue;
            if constexpr (Fat) {
                if (count > 1 && !Slab(it.lo - ext, it.hi + ext, r, tmax, t)) continue;
            } else {
                if (count > 1 && !Slab(it.lo, it.hi, r, tmax, t)) continue;
            }
            // Its collider is read only on a hit, but fetched while the shape is tested.
            __builtin_prefetch(it.p);
            fn(*it.p, it.frame, tmax);
        }
    }
    template <bool Nearest, bool Fat, bool First, class F>
    void RayWalk(Vec3 o, Vec3 d, Vec3 ext, float& tmax, const QueryFilter& filter, F& fn) {
        // One division for the three axes (the fourth lane: 0 / 1).
        const V4 d4{d.x, d.y, d.z, 0};
        const V4i tiny = Abs(d4) < 1e-30f;
        const V4 inv = V4{1, 1, 1, 0} / (tiny ? (d4 < 0 ? Splat(-1e-30f) : Splat(1e-30f)) : d4);
        const V4 o4{o.x, o.y, o.z, 0};
        // (Made only for the walks that need it: most short rays end in the grid.)
        auto setup = [&] { return RaySetup{o, {inv[0], inv[1], inv[2]}, o4, d4, inv}; };
        if constexpr (First) {
            float seen = 0;
            if (!Fat && !_grid.Empty() && GridRay(o4, d4, inv, tmax, seen, filter, fn)) {
                // Found (or nothing there) within the grid's reach.
            } else if (!Fat && !_grid.Empty()) {
                FlatRay<true, Fat>(setup(), Start(o, d, ext, seen, tmax), ext, seen, tmax, filter, fn);
            } else if (tmax > kFirstReach) {
                const RaySetup r = setup();
                // Most first hits lie near: a short walk finds them, and a hit there ends the query.
                float near = kFirstReach;
                FlatRay<true, Fat>(r, Start(o, d, ext, 0, near), ext, 0, near, filter, fn);
                if (near < kFirstReach) {
                    tmax = near;
                } else {
                    // Nothing nearer than the short reach (or a hit just on it): the rest, where a
                    // box left behind before the short reach ended holds nothing new.
                    const float from = kFirstReach * 0.999f;
                    FlatRay<true, Fat>(r, Start(o, d, ext, from, tmax), ext, from, tmax, filter, fn);
                }
            } else {
                FlatRay<true, Fat>(setup(), Start(o, d, ext, 0, tmax), ext, 0, tmax, filter, fn);
            }
        } else {
            FlatRay<Nearest, Fat>(setup(), Start(o, d, ext, 0, tmax), ext, 0, tmax, filter, fn);
        }
        if (!_fresh.empty()) {
            const RaySetup r = setup();
            float t;
            for (size_t i = 0; i < _fresh.size(); ++i) {
                ColliderProxy& p = *_fresh[i];
                if (filter.Accepts(p) && Slab(p.lo - ext, p.hi + ext, r, tmax, t)) fn(p, p.frame, tmax);
            }
        }
        if (_dynamic.m_root) DbvtRay(_dynamic.m_root, o4, inv, ext, tmax, filter, fn);
    }
    // Where the walk of the segment [tmin, tmax] of o + t d, grown by ext, starts: a cell's
    // entry node or the root.
    uint32_t Start(Vec3 o, Vec3 d, Vec3 ext, float tmin, float tmax) const {
        if (_levels.empty()) return 0;
        const V4 ov{o.x, o.y, o.z, 0}, dv{d.x, d.y, d.z, 0}, ev{ext.x, ext.y, ext.z, 0};
        const V4 a = ov + dv * tmin, b = ov + dv * tmax;
        const V4 lo = Max(Min(a, b) - ev, _rootLo4), hi = Min(Max(a, b) + ev, _rootHi4);
        const V4 span = hi - lo;  // the fourth lane is 0
        // Off the tree's box altogether: nothing in it to meet.
        if (Min(Min(span[0], span[1]), span[2]) < 0) return kNoEntry;
        const float x = Max(Max(span[0], span[1]), span[2]) * _invSize;
        // Too long for any cell, or not a number.
        if (!(x <= 0.5f)) return 0;
        // The finest level whose cells are at least 1 / kLoose as wide (x is the box's width
        // over kLoose times the tree's): level k has cells of size / 2^(k+1), and x < 2^(E+1)
        // for x's binary exponent E.
        uint32_t bits;
        __builtin_memcpy(&bits, &x, sizeof bits);
        const int k = Max(0, Min(static_cast<int>(_levels.size()) - 1, 125 - static_cast<int>(bits >> 23)));
        const Level& l = _levels[static_cast<size_t>(k)];
        const V4 c = (lo - _rootLo4) * l.inv;
        auto cell = [](float v, int n) {
            const int i = static_cast<int>(v);
            return i < n - 1 ? i : n - 1;
        };
        return _cells[l.first +
                      static_cast<size_t>((cell(c[2], l.n[2]) * l.n[1] + cell(c[1], l.n[1])) * l.n[0] +
                                          cell(c[0], l.n[0]))];
    }
    const Wide& Node(uint32_t id) const { return id & kEntryBit ? _entryNodes[id & ~kEntryBit] : _wide[id]; }
    template <bool Nearest, bool Fat, class F>
    void FlatRay(const RaySetup& r, uint32_t start, Vec3 ext, float tmin, float& tmax,
                 const QueryFilter& filter, F& fn) {
        if (_wide.empty() || start == kNoEntry) return;
        const Wide* nodes = _wide.data();
        // Waiting children: a node (count 0) or a leaf's items, as child * 8 + count, and where
        // the ray enters its box. Two arrays of 4-byte entries, so that every read of an entry
        // meets a store of the same size (a wider read of narrower stores stalls the load).
        uint32_t* refs = _rayRefs.data();
        float* ts = _rayTs.data();
        // A grown box is the ray's box seen from an origin moved the other way on each side.
        const V4 ox = Splat(r.o.x), oy = Splat(r.o.y), oz = Splat(r.o.z);
        const V4 ex = Splat(ext.x), ey = Splat(ext.y), ez = Splat(ext.z);
        const V4 ix = Splat(r.inv.x), iy = Splat(r.inv.y), iz = Splat(r.inv.z);
        const V4 from = Splat(tmin);
        int sp = 0;
        const Wide* node = &Node(start);
        for (;;) {
            const Wide& w = *node;
            V4 x1, x2, y1, y2, z1, z2;
            if constexpr (Fat) {
                x1 = (w.lox - ex - ox) * ix, x2 = (w.hix + ex - ox) * ix;
                y1 = (w.loy - ey - oy) * iy, y2 = (w.hiy + ey - oy) * iy;
                z1 = (w.loz - ez - oz) * iz, z2 = (w.hiz + ez - oz) * iz;
            } else {
                (void)ex, (void)ey, (void)ez;
                x1 = (w.lox - ox) * ix, x2 = (w.hix - ox) * ix;
                y1 = (w.loy - oy) * iy, y2 = (w.hiy - oy) * iy;
                z1 = (w.loz - oz) * iz, z2 = (w.hiz - oz) * iz;
            }
            V4 t0 = Max(Max(Min(x1, x2), Min(y1, y2)), Max(Min(z1, z2), from));
            V4 t1 = Min(Min(Max(x1, x2), Max(y1, y2)), Min(Max(z1, z2), Splat(tmax)));
            int bits = Bits(t0 <= t1) & w.lanes;
            if constexpr (!Nearest) {
                // Leaves wait on the stack below the nodes, so that their items (fetched now)
                // arrive while the nodes are walked.
                const int leaves = bits & LeafLanes(w);
                for (int b = leaves; b; b &= b - 1) {
                    const int i = __builtin_ctz(static_cast<unsigned>(b));
                    refs[sp++] = w.child[i] * 8 + w.count[i];
                    if constexpr (kTestsBoxes<F> && !Fat)
                        __builtin_prefetch(&_rayItems[w.child[i]]);
                    else
                        __builtin_prefetch(&_items[w.child[i]]);
                }
                const int inner = bits & ~leaves;
                if (inner) {
                    // The last node met is walked at once; the others wait.
                    const int last = 31 - __builtin_clz(static_cast<unsigned>(inner));
                    for (int b = inner & ~(1 << last); b; b &= b - 1) {
                        const int i = __builtin_ctz(static_cast<unsigned>(b));
                        refs[sp++] = w.child[i] * 8;
                        __builtin_prefetch(&nodes[w.child[i]]);
                        __builtin_prefetch(reinterpret_cast<const char*>(&nodes[w.child[i]]) + 64);
                    }
                    node = &nodes[w.child[last]];
                    continue;
                }
                bits = 0;
            }
            // One child met, as most are on the way down a short ray: straight into it.
            if (Nearest && bits && !(bits & (bits - 1))) {
                const int i = __builtin_ctz(static_cast<unsigned>(bits));
                if (!w.count[i]) {
                    node = &nodes[w.child[i]];
                    continue;
                }
                RayLeaf<Fat>(w.child[i], w.count[i], r, ext, tmax, filter, fn);
                bits = 0;
            }
            // Pushed farthest first, so the nearest comes off next.
            const int base = sp;
            while (Nearest && bits) {
                int i = __builtin_ctz(static_cast<unsigned>(bits));
                bits &= bits - 1;
                const float t = t0[i];
                int j = sp++;
                while (j > base && ts[j - 1] < t) {
                    refs[j] = refs[j - 1];
                    ts[j] = ts[j - 1];
                    --j;
                }
                refs[j] = w.child[i] * 8 + w.count[i];
                ts[j] = t;
                // Fetched while the nearer ones are walked.
                const char* leaf = kTestsBoxes<F> && !Fat
                                       ? reinterpret_cast<const char*>(&_rayItems[w.child[i]])
                                       : reinterpret_cast<const char*>(&_items[w.child[i]]);
                const char* next = w.count[i] ? leaf : reinterpret_cast<const char*>(&nodes[w.child[i]]);
                __builtin_prefetch(next);
                __builtin_prefetch(next + 64);
            }
            // The next waiting node still nearer than the best so far; leaves on the way.
            for (;;) {
                if (sp == 0) return;
                --sp;
                // (Every hit wanted: what waits was met within the reach, and stays so.)
                if (Nearest && !(ts[sp] <= tmax)) continue;
                const uint32_t ref = refs[sp];
                if (!(ref & 7u)) {
                    node = &nodes[ref >> 3];
                    break;
                }
                RayLeaf<Fat>(ref >> 3, ref & 7u, r, ext, tmax, filter, fn);
            }
        }
    }
    template <class F>
    void FlatBox(Vec3 lo, Vec3 hi, const QueryFilter* filter, F& fn) {
        if (_wide.empty()) return;
        const Wide* nodes = _wide.data();
        FlatEntry* stack = _flatStack.data();
        const V4 lx = Splat(lo.x), ly = Splat(lo.y), lz = Splat(lo.z);
        const V4 hx = Splat(hi.x), hy = Splat(hi.y), hz = Splat(hi.z);
        int sp = 0;
        stack[sp++] = {0, 0, 0};
        while (sp > 0) {
            const Wide& w = nodes[stack[--sp].index];
            V4i in =
                (w.lox <= hx) & (w.hix >= lx) & (w.loy <= hy) & (w.hiy >= ly) & (w.loz <= hz) & (w.hiz >= lz);
            int bits = Bits(in) & w.lanes;
            while (bits) {
                int i = __builtin_ctz(static_cast<unsigned>(bits));
                bits &= bits - 1;
                if (!w.count[i]) {
                    stack[sp++] = {w.child[i], 0, 0};
                    continue;
                }
                for (uint32_t k = w.child[i], end = k + w.count[i]; k < end; ++k)
                    if ((!filter || filter->Accepts(_tags[k])) && _items[k].p &&
                        Overlap(_items[k].lo, _items[k].hi, lo, hi))
                        fn(*_items[k].p);
            }
        }
    }
    template <class F>
    void FlatSphere(Vec3 c, float r, const QueryFilter& filter, F& fn) {
        if (_wide.empty()) return;
        const Wide* nodes = _wide.data();
        FlatEntry* stack = _flatStack.data();
        const V4 cx = Splat(c.x), cy = Splat(c.y), cz = Splat(c.z), r2 = Splat(r * r);
        int sp = 0;
        stack[sp++] = {0, 0, 0};
        while (sp > 0) {
            const uint32_t ni = stack[--sp].index;
            const Wide& w = nodes[ni];
            V4 dx = Max(Max(w.lox - cx, cx - w.hix), V4{}), dy = Max(Max(w.loy - cy, cy - w.hiy), V4{}),
               dz = Max(Max(w.loz - cz, cz - w.hiz), V4{});
            V4 fx = Max(cx - w.lox, w.hix - cx), fy = Max(cy - w.loy, w.hiy - cy),
               fz = Max(cz - w.loz, w.hiz - cz);
            int near = Bits(dx * dx + dy * dy + dz * dz <= r2) & w.lanes;
            int inside = Bits(fx * fx + fy * fy + fz * fz <= r2);
            while (near) {
                int i = __builtin_ctz(static_cast<unsigned>(near));
                near &= near - 1;
                if (inside & (1 << i)) {
                    // The whole subtree lies inside.
                    const WideSpan& s = _spans[ni];
                    for (uint32_t k = s.first[i], end = k + s.count[i]; k < end; ++k)
                        if (filter.Accepts(_tags[k]) && _items[k].p) fn(*_items[k].p, _items[k].frame, true);
                    continue;
                }
                if (!w.count[i]) {
                    stack[sp++] = {w.child[i], 0, 0};
                    continue;
                }
                const float rr = r * r;
                for (uint32_t k = w.child[i], end = k + w.count[i]; k < end; ++k) {
                    if (!filter.Accepts(_tags[k])) continue;
                    const Item& it = _items[k];
                    if (!it.p || BoxDistSq(it.lo, it.hi, c) > rr) continue;
                    fn(*it.p, it.frame, BoxFarSq(it.lo, it.hi, c) <= rr);
                }
            }
        }
    }
    // The walks of the moving colliders' tree share one stack: its slots from _stackTop up are
    // free (a walk called from a visit starts above the one visiting), and a push is a store
    // unless a walk goes deeper than any before.
    struct DbvtStack {
        QueryTree& tree;
        const size_t base = tree._stackTop;
        size_t sp = base;
        Entry* slots = tree._stack.data();
        size_t cap = tree._stack.size();
        ~DbvtStack() { tree._stackTop = base; }
        bool Empty() const { return sp == base; }
        Entry Pop() { return slots[--sp]; }
        void Push(const btDbvtNode* n, float t) {
            if (sp == cap) [[unlikely]]
                Grow();
            slots[sp++] = {n, t};
        }
        [[gnu::noinline]] void Grow() {
            tree._stack.resize(cap * 2 + 64);
            Refresh();
        }
        // Before and after a visit, which may walk (and grow the stack) itself.
        void Lend() { tree._stackTop = sp; }
        void Refresh() {
            slots = tree._stack.data();
            cap = tree._stack.size();
        }
    };
    template <class F>
    void DbvtRay(const btDbvtNode* root, V4 o, V4 inv, Vec3 ext, float& tmax, const QueryFilter& filter,
                 F& fn) {
        float t;
        const V4 grow{ext.x, ext.y, ext.z, 0};
        if (!root || !NodeSlab(root, o, inv, grow, tmax, t)) return;
        DbvtStack stack{*this};
        stack.Push(root, t);
        while (!stack.Empty()) {
            const Entry e = stack.Pop();
            if (!(e.t <= tmax)) continue;
            const btDbvtNode* n = e.node;
            if (n->isleaf()) {
                auto& p = *static_cast<ColliderProxy*>(n->data);
                if (filter.Accepts(p)) {
                    stack.Lend();
                    fn(p, p.frame, tmax);
                    stack.Refresh();
                }
                continue;
            }
            const btDbvtNode* a = n->childs[0];
            const btDbvtNode* b = n->childs[1];
            float ta, tb;
            bool ha = NodeSlab(a, o, inv, grow, tmax, ta), hb = NodeSlab(b, o, inv, grow, tmax, tb);
            if (ha && hb && tb < ta) {
                std::swap(a, b);
                std::swap(ta, tb);
                std::swap(ha, hb);
            }
            if (hb) stack.Push(b, tb);
            if (ha) stack.Push(a, ta);
        }
    }
    template <class F>
    void DbvtBox(const btDbvtNode* root, Vec3 lo, Vec3 hi, F&& fn) {
        if (!root) return;
        DbvtStack stack{*this};
        stack.Push(root, 0);
        while (!stack.Empty()) {
            const btDbvtNode* n = stack.Pop().node;
            if (!Overlap(Lo(n), Hi(n), lo, hi)) continue;
            if (n->isleaf()) {
                stack.Lend();
                fn(*static_cast<ColliderProxy*>(n->data));
                stack.Refresh();
                continue;
            }
            stack.Push(n->childs[1], 0);
            stack.Push(n->childs[0], 0);
        }
    }

    // Below this reach a first-hit query is tried whole before anything farther (metres).
    static constexpr float kFirstReach = 20.0f;
    // One grid of loose cells: cell c spans [c, c + 1 + kLoose) cells from the tree's low
    // corner, so any box up to kLoose cells wide whose low corner lies in cell c lies inside it.
    // Two keeps a 10-metre ray's cell at 15 metres in a town: wider cells hold more, narrower
    // ones (at this many cells) push short rays up a level.
    static constexpr int kLoose = 2;
    // Entry ids: a flat-tree node, one of _entryNodes (this bit set), or none (nothing there).
    static constexpr uint32_t kEntryBit = 1u << 31;
    static constexpr uint32_t kNoEntry = ~0u;
    struct Level {
        float cell = 0, inv = 0;
        int n[3] = {1, 1, 1};
        size_t first = 0;  // its cells in _cells, x fastest, then y, then z
    };
    struct CellCut;
    struct CellEntries;
    void BuildCells();
    bool LaneMeets(uint32_t node, int lane, Vec3 lo, Vec3 hi) const;
    CellCut Refine(const CellCut& parent, Vec3 lo, Vec3 hi) const;
    uint32_t EntryOf(const CellCut& c, CellEntries& entries);
    std::string ValidateCells() const;
    std::string ValidateRayCopies() const;
    std::string ValidateGrid() const;
    void BuildGrid();
    RayCopy GridCopy(uint32_t index) const;
    std::vector<RayGrid::Source> GridSources() const;

    btDbvt _static;
    btDbvt _dynamic;
    V4 _rootLo4{}, _rootHi4{};      // the flat tree's box
    float _size = 0, _invSize = 0;  // its largest side
    std::vector<Level> _levels;     // coarsest first
    std::vector<uint32_t> _cells;   // each cell's entry id
    std::vector<Wide> _entryNodes;
    std::vector<Entry> _stack;  // the moving tree's walks (see DbvtStack); all its slots in use
    size_t _stackTop = 0;       // where the next walk's slots start

    std::vector<Wide> _wide;
    std::vector<WideSpan> _spans;
    std::vector<Item> _items;
    std::vector<RayItem> _rayItems;  // beside the items, one for one
    RayGrid _grid;                   // for short first-hit rays
    std::vector<uint8_t> _tags;  // each item's QueryFilter tag, beside the items so misses never read them
    std::vector<FlatEntry> _flatStack;  // deep enough for the flat tree, so walks never grow it
    std::vector<uint32_t> _rayRefs;     // the same for rays
    std::vector<float> _rayTs;
    std::unordered_map<const ColliderProxy*, uint32_t> _slot;  // each flat-tree collider's item
    std::vector<ColliderProxy*> _fresh;                        // static colliders not in it yet
    size_t _holes = 0;                                         // items blanked since the build
};

}  // namespace hp
