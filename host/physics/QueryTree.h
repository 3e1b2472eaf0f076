#pragma once
// The bounding-volume trees the scene queries walk: one for colliders that never moved (built
// tight once the scene is loaded), one for those that move (leaves kept a little loose so small
// moves cost nothing). Bullet's dynamic tree (btDbvt) holds the leaves; the walks are our own,
// nearest child first, so a first-hit ray prunes as soon as it hits.

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <vector>

#include "host/physics/ColliderProxy.h"

namespace hp {

class QueryTree {
public:
    QueryTree();
    ~QueryTree();
    QueryTree(const QueryTree&) = delete;
    QueryTree& operator=(const QueryTree&) = delete;

    void Insert(ColliderProxy& p, bool dynamic);
    // After p's bounds changed.
    void Update(ColliderProxy& p);
    void Remove(ColliderProxy& p);
    // Rebuilds the static tree for the fastest walks.
    void Optimize();
    int LeafCount() const { return _static.m_leaves + _dynamic.m_leaves; }

    // Visits every leaf whose box the ray meets before `tmax`; fn(proxy, tmax) may lower tmax.
    template <class F>
    void Ray(Vec3 o, Vec3 d, float& tmax, F&& fn) {
        Vec3 inv{1.0f / NonZero(d.x), 1.0f / NonZero(d.y), 1.0f / NonZero(d.z)};
        RayWalk(_static.m_root, o, inv, tmax, fn);
        RayWalk(_dynamic.m_root, o, inv, tmax, fn);
    }
    // Visits every leaf whose box overlaps [lo, hi].
    template <class F>
    void Box(Vec3 lo, Vec3 hi, F&& fn) {
        BoxWalk(_static.m_root, lo, hi, fn);
        BoxWalk(_dynamic.m_root, lo, hi, fn);
    }

private:
    struct Entry {
        const btDbvtNode* node;
        float t;
    };
    static float NonZero(float v) { return std::fabs(v) < 1e-30f ? (v < 0 ? -1e-30f : 1e-30f) : v; }
    // Entry distance of the ray into the node's box, or a negative value on a miss.
    static float Slab(const btDbvtNode* n, Vec3 o, Vec3 inv, float tmax) {
        const btVector3& mn = n->volume.Mins();
        const btVector3& mx = n->volume.Maxs();
        float tx1 = (mn.x() - o.x) * inv.x, tx2 = (mx.x() - o.x) * inv.x;
        float ty1 = (mn.y() - o.y) * inv.y, ty2 = (mx.y() - o.y) * inv.y;
        float tz1 = (mn.z() - o.z) * inv.z, tz2 = (mx.z() - o.z) * inv.z;
        float t0 = std::fmax(std::fmax(std::fmin(tx1, tx2), std::fmin(ty1, ty2)),
                             std::fmax(std::fmin(tz1, tz2), 0.0f));
        float t1 = std::fmin(std::fmin(std::fmax(tx1, tx2), std::fmax(ty1, ty2)),
                             std::fmin(std::fmax(tz1, tz2), tmax));
        return t0 <= t1 ? t0 : -1.0f;
    }
    template <class F>
    void RayWalk(const btDbvtNode* root, Vec3 o, Vec3 inv, float& tmax, F& fn) {
        if (!root) return;
        float t = Slab(root, o, inv, tmax);
        if (t < 0) return;
        size_t base = _stack.size();
        _stack.push_back({root, t});
        while (_stack.size() > base) {
            Entry e = _stack.back();
            _stack.pop_back();
            if (e.t > tmax) continue;
            const btDbvtNode* n = e.node;
            if (n->isleaf()) {
                fn(*static_cast<ColliderProxy*>(n->data), tmax);
                continue;
            }
            float ta = Slab(n->childs[0], o, inv, tmax), tb = Slab(n->childs[1], o, inv, tmax);
            const btDbvtNode* a = n->childs[0];
            const btDbvtNode* b = n->childs[1];
            if (ta >= 0 && tb >= 0) {
                if (ta <= tb) {
                    _stack.push_back({b, tb});
                    _stack.push_back({a, ta});
                } else {
                    _stack.push_back({a, ta});
                    _stack.push_back({b, tb});
                }
            } else if (ta >= 0) {
                _stack.push_back({a, ta});
            } else if (tb >= 0) {
                _stack.push_back({b, tb});
            }
        }
    }
    template <class F>
    void BoxWalk(const btDbvtNode* root, Vec3 lo, Vec3 hi, F& fn) {
        if (!root) return;
        size_t base = _stack.size();
        _stack.push_back({root, 0});
        while (_stack.size() > base) {
            const btDbvtNode* n = _stack.back().node;
            _stack.pop_back();
            const btVector3& mn = n->volume.Mins();
            const btVector3& mx = n->volume.Maxs();
            if (mn.x() > hi.x || mx.x() < lo.x || mn.y() > hi.y || mx.y() < lo.y || mn.z() > hi.z ||
                mx.z() < lo.z)
                continue;
            if (n->isleaf()) {
                fn(*static_cast<ColliderProxy*>(n->data));
                continue;
            }
            _stack.push_back({n->childs[1], 0});
            _stack.push_back({n->childs[0], 0});
        }
    }

    btDbvt _static;
    btDbvt _dynamic;
    std::vector<Entry> _stack;
};

}  // namespace hp
