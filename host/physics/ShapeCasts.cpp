#include "host/physics/ShapeCasts.h"

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include <algorithm>
#include <cmath>

#include "host/physics/MeshShapeData.h"
#include "host/physics/ShapeTests.h"

namespace hp {
namespace {

using Result = ShapeCasts::Result;

float Sq(float v) { return v * v; }

// A quaternion's turn on vector lanes: the same sums as Quat's own, so the same bits.
using V4 = ShapeTests::V4;
V4 Lanes(Quat q) { return V4{q.x, q.y, q.z, q.w}; }
Vec3 Turn(V4 q, Vec3 v) {
    const V4 r = ShapeTests::Turn(q, V4{v.x, v.y, v.z, 0});
    return {r[0], r[1], r[2]};
}
Vec3 Div(Vec3 a, Vec3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
float Comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The best contact found so far over every part of a shape.
struct Best {
    float t = 0;
    Vec3 n, p;
    bool hit = false;
    void Take(float tt, Vec3 nn, Vec3 pp) {
        if (hit && tt >= t) return;
        t = tt;
        n = nn;
        p = pp;
        hit = true;
    }
};

// A ray (unit d) from outside a capsule round the segment A-B: the first entry within tmax and the
// outward normal there.
bool RayCapsule(Vec3 o, Vec3 d, Vec3 A, Vec3 B, float R, float tmax, float& t, Vec3& n) {
    const Vec3 ab = B - A, ao = o - A;
    const float L2 = ab.SqrMagnitude();
    bool hit = false;
    float best = tmax;
    if (L2 > 1e-12f) {
        // The side: the parts of the ray and the offset across the axis.
        const float abd = Vec3::Dot(ab, d), abo = Vec3::Dot(ab, ao);
        const Vec3 v = d - ab * (abd / L2), w = ao - ab * (abo / L2);
        const float qa = v.SqrMagnitude(), qb = Vec3::Dot(w, v), qc = w.SqrMagnitude() - R * R;
        if (qa > 1e-12f && qc > 0) {
            const float disc = qb * qb - qa * qc;
            if (disc >= 0) {
                const float tt = (-qb - std::sqrt(disc)) / qa;
                const float s = (abo + tt * abd) / L2;
                if (tt >= 0 && tt <= best && s >= 0 && s <= 1) {
                    best = tt;
                    n = (o + d * tt - (A + ab * s)) / R;
                    hit = true;
                }
            }
        }
    }
    float tt;
    Vec3 nn;
    if (ShapeTests::RaySphere(o - A, d, best, R, tt, nn) && tt <= best) {
        best = tt;
        n = nn;
        hit = true;
    }
    if (L2 > 1e-12f && ShapeTests::RaySphere(o - B, d, best, R, tt, nn) && tt <= best) {
        best = tt;
        n = nn;
        hit = true;
    }
    if (hit) t = best;
    return hit;
}

// Where the ray enters the box |x| <= e (local), or 0 when it starts inside; false when it misses.
// Where a ray (o, d) crosses the planes -e and e on each axis: six divisions as two.
void Crossings(Vec3 o, Vec3 d, Vec3 e, V4& lo, V4& hi) {
    const V4 ov{o.x, o.y, o.z, 0}, dv{d.x, d.y, d.z, 1}, ev{e.x, e.y, e.z, 0};
    lo = (-ev - ov) / dv;
    hi = (ev - ov) / dv;
}

bool EnterBox(Vec3 o, Vec3 d, float tmax, Vec3 e, float& t, Vec3& n) {
    float t0 = 0, t1 = tmax;
    int axis = -1;
    float sign = 0;
    V4 lo, hi;
    Crossings(o, d, e, lo, hi);
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const float oi = Comp(o, i), di = Comp(d, i), ei = Comp(e, i);
        if (std::fabs(di) < 1e-12f) {
            if (oi < -ei || oi > ei) return false;
            continue;
        }
        float a = lo[i], b = hi[i], s = -1;
        if (a > b) {
            std::swap(a, b);
            s = 1;
        }
        if (a > t0) {
            t0 = a;
            axis = i;
            sign = s;
        }
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    t = t0;
    n = axis < 0 ? Vec3{} : ShapeTests::AxisVector(axis) * sign;
    return true;
}

// Where the ray is inside the box |x| <= e (local) within [0, tmax]: from t0 to t1.
bool BoxSpan(Vec3 o, Vec3 d, float tmax, Vec3 e, float& t0, float& t1) {
    t0 = 0;
    t1 = tmax;
    V4 lo, hi;
    Crossings(o, d, e, lo, hi);
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const float oi = Comp(o, i), di = Comp(d, i), ei = Comp(e, i);
        if (std::fabs(di) < 1e-12f) {
            if (oi < -ei || oi > ei) return false;
            continue;
        }
        float a = lo[i], b = hi[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

// The space a capsule sweeps over part of its way, as a box (local): only the features of a shape
// inside it can be touched then.
struct Reach {
    Vec3 lo, hi;
    // For the box |x| <= h: bit 2i when its low side on axis i lies within, bit 2i + 1 its high side.
    int Sides(Vec3 h) const {
        auto within = [](float v, float l, float u) { return v >= l && v <= u ? 1 : 0; };
        return within(-h.x, lo.x, hi.x) | within(h.x, lo.x, hi.x) << 1 | within(-h.y, lo.y, hi.y) << 2 |
               within(h.y, lo.y, hi.y) << 3 | within(-h.z, lo.z, hi.z) << 4 | within(h.z, lo.z, hi.z) << 5;
    }
};

Vec3 Corner(Vec3 h, int bits) {
    return {(bits & 1) ? h.x : -h.x, (bits & 2) ? h.y : -h.y, (bits & 4) ? h.z : -h.z};
}

// A sphere (centre o, radius r, not touching) moved along d against the box of half size h, all
// local (Ericson, Real-Time Collision Detection 5.5.7): the box grown by r is entered on a face,
// or near an edge or a corner, where the rounded edges decide.
bool SphereBox(Vec3 o, Vec3 d, float tmax, Vec3 h, float r, float& t, Vec3& n) {
    float t0;
    Vec3 n0;
    if (!EnterBox(o, d, tmax, h + Vec3{r, r, r}, t0, n0)) return false;
    const Vec3 p = o + d * t0;
    int u = 0, v = 0;
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        if (Comp(p, i) < -Comp(h, i)) u |= 1 << i;
        if (Comp(p, i) > Comp(h, i)) v |= 1 << i;
    }
    const int m = u | v;
    if ((m & (m - 1)) == 0) {
        if (n0 == Vec3{}) return false;  // inside the grown box over a face: touching
        t = t0;
        n = n0;
        return true;
    }
    if (m == 7) {
        Best best;
        const Vec3 c = Corner(h, v);
        for (int k : {1, 2, 4}) {
            float tt;
            Vec3 nn;
            if (RayCapsule(o, d, c, Corner(h, v ^ k), r, tmax, tt, nn)) best.Take(tt, nn, {});
        }
        if (!best.hit) return false;
        t = best.t;
        n = best.n;
        return true;
    }
    return RayCapsule(o, d, Corner(h, u ^ 7), Corner(h, v), r, tmax, t, n);
}

// A sphere (not touching) moved along d against a triangle from either side: the face grown by r,
// else the rounded edges.
bool SphereTriangle(Vec3 o, Vec3 d, float tmax, Vec3 A, Vec3 B, Vec3 C, float r, float& t, Vec3& n) {
    Vec3 N = Vec3::Cross(B - A, C - A);
    const float len = N.Magnitude();
    if (len > 1e-12f) {
        N = N / len;
        const float h0 = Vec3::Dot(o - A, N);
        const float side = h0 >= 0 ? 1.0f : -1.0f;
        const float closing = -Vec3::Dot(d, N) * side;
        if (closing > 0 && std::fabs(h0) > r) {
            const float tt = (std::fabs(h0) - r) / closing;
            if (tt > tmax) return false;  // the plane is out of reach, and so is every edge
            const Vec3 q = o + d * tt - N * (side * r);
            if ((ShapeTests::ClosestOnTriangle(q, A, B, C) - q).SqrMagnitude() <=
                1e-10f * (1 + q.SqrMagnitude())) {
                t = tt;
                n = N * side;
                return true;
            }
        }
    }
    Best best;
    const Vec3 e[4] = {A, B, C, A};
    for (int k = 0; k < 3; ++k) {
        float tt;
        Vec3 nn;
        if (RayCapsule(o, d, e[k], e[k + 1], r, best.hit ? best.t : tmax, tt, nn)) best.Take(tt, nn, {});
    }
    if (!best.hit) return false;
    t = best.t;
    n = best.n;
    return true;
}

// The side of the moving segment a-b (radius rho reaching round it) against the middle of the
// fixed edge P-Q: the first time their lines come within rho with both closest points inside.
bool SideAgainstEdge(Vec3 a, Vec3 b, Vec3 d, Vec3 P, Vec3 Q, float rho, float tmax, float& t, Vec3& n,
                     Vec3& onEdge) {
    const Vec3 e1 = b - a, e2 = Q - P;
    Vec3 N = Vec3::Cross(e1, e2);
    const float len2 = N.SqrMagnitude();
    if (len2 <= 1e-10f * e1.SqrMagnitude() * e2.SqrMagnitude() || len2 < 1e-20f) return false;
    N = N / std::sqrt(len2);
    const float h0 = Vec3::Dot(a - P, N);
    const float side = h0 >= 0 ? 1.0f : -1.0f;
    const float closing = -Vec3::Dot(d, N) * side;
    if (closing <= 0 || std::fabs(h0) <= rho) return false;
    const float tt = (std::fabs(h0) - rho) / closing;
    if (tt > tmax) return false;
    // The closest points of the two lines then: a' + s e1 and P + u e2.
    const Vec3 w = a + d * tt - P;
    const float A11 = e1.SqrMagnitude(), A12 = Vec3::Dot(e1, e2), A22 = e2.SqrMagnitude();
    const float b1 = Vec3::Dot(e1, w), b2 = Vec3::Dot(e2, w);
    const float det = A11 * A22 - A12 * A12;
    const float s = (A12 * b2 - A22 * b1) / det, u = (A11 * b2 - A12 * b1) / det;
    if (s < 0 || s > 1 || u < 0 || u > 1) return false;
    t = tt;
    n = N * side;
    onEdge = P + e2 * u;
    return true;
}

// SideAgainstEdge for the twelve edges of the box |x| <= h (local): the four edges along an axis
// share their plane's normal, so it is found once an axis.
void SideAgainstBoxEdges(Vec3 a, Vec3 b, Vec3 d, Vec3 h, float rho, float tmax, const Reach& reach, int sides,
                         Best& best) {
    const Vec3 e1 = b - a;
    const float A11 = e1.SqrMagnitude();
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const Vec3 ek = ShapeTests::AxisVector(k);
        Vec3 N = Vec3::Cross(e1, ek);
        const float len2 = N.SqrMagnitude();
        if (len2 <= 1e-10f * A11 || len2 < 1e-20f) continue;  // parallel: the ends and corners decide
        N = N / std::sqrt(len2);
        const float dn = Vec3::Dot(d, N), an = Vec3::Dot(a, N), hk = Comp(h, k);
        const float A12 = Comp(e1, k) * 2 * hk, A22 = 4 * hk * hk;
        const float det = A11 * A22 - A12 * A12;
        if (!(det > 0)) continue;
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        // An edge along k that the sweep's box misses cannot be touched.
        if (Comp(reach.lo, k) > hk || Comp(reach.hi, k) < -hk) continue;
        // Only edges whose place on the two other axes lies within the sweep's box.
        const float hI = Comp(h, i), hJ = Comp(h, j);
        const int onI = sides >> (2 * i) & 3, onJ = sides >> (2 * j) & 3;
        if (!onI || !onJ) continue;
        for (int c = 0; c < 4; ++c) {
            if (!(onI >> (c & 1) & 1) || !(onJ >> (c >> 1) & 1)) continue;
            float at[3];
            at[k] = -hk;
            at[i] = (c & 1) ? hI : -hI;
            at[j] = (c & 2) ? hJ : -hJ;
            const Vec3 P{at[0], at[1], at[2]};
            const float h0 = an - Vec3::Dot(P, N);
            const float side = h0 >= 0 ? 1.0f : -1.0f;
            const float closing = -dn * side;
            if (closing <= 0 || std::fabs(h0) <= rho) continue;
            const float tt = (std::fabs(h0) - rho) / closing;
            if (tt > (best.hit ? best.t : tmax)) continue;
            const Vec3 w = a + d * tt - P;
            const float b1 = Vec3::Dot(e1, w), b2 = Comp(w, k) * 2 * hk;
            const float s = (A12 * b2 - A22 * b1) / det, u = (A11 * b2 - A12 * b1) / det;
            if (s < 0 || s > 1 || u < 0 || u > 1) continue;
            best.Take(tt, N * side, P + ek * (2 * hk * u));
        }
    }
}

// A point of the shape (fixed) against the moving capsule a-b of radius rho: a ray from the point
// backwards against the capsule. The normal returned points from the point towards the capsule.
bool PointAgainstCapsule(Vec3 V, Vec3 a, Vec3 b, Vec3 d, float rho, float tmax, float& t, Vec3& n) {
    // Out of reach of the sphere round the capsule along the whole way: nothing to solve.
    const Vec3 mid = (a + b) * 0.5f, w = V - mid;
    const float along = std::clamp(Vec3::Dot(w, d), 0.0f, tmax), bound = (b - a).Magnitude() * 0.5f + rho;
    if ((w - d * along).SqrMagnitude() > bound * bound) return false;
    Vec3 m;
    if (!RayCapsule(V, -d, a, b, rho, tmax, t, m)) return false;
    n = -m;
    return true;
}

// Squared distance from the segment a-b to the box |x| <= h (local).
float SegmentBoxSq(Vec3 a, Vec3 b, Vec3 h) {
    // Through the box: clip the segment against the slabs.
    {
        float t0 = 0, t1 = 1;
        const Vec3 d = b - a;
        bool through = true;
        for (int i = 0; i < 3 && through; ++i) {
            const float oi = Comp(a, i), di = Comp(d, i), hi = Comp(h, i);
            if (std::fabs(di) < 1e-12f) {
                through = oi >= -hi && oi <= hi;
                continue;
            }
            float s0 = (-hi - oi) / di, s1 = (hi - oi) / di;
            if (s0 > s1) std::swap(s0, s1);
            t0 = std::max(t0, s0);
            t1 = std::min(t1, s1);
            through = t0 <= t1;
        }
        if (through) return 0;
    }
    float best = std::min((ShapeTests::ClosestOnBox(a, h) - a).SqrMagnitude(),
                          (ShapeTests::ClosestOnBox(b, h) - b).SqrMagnitude());
    for (int c = 0; c < 8; ++c)
        for (int k : {1, 2, 4})
            if (!(c & k))
                best = std::min(best, ShapeTests::SegmentSegmentSq(a, b, Corner(h, c), Corner(h, c | k)));
    return best;
}

// Whether the segment a-b crosses the triangle (either side).
bool SegmentCrossesTriangle(Vec3 a, Vec3 b, Vec3 A, Vec3 B, Vec3 C) {
    const Vec3 dir = b - a, e1 = B - A, e2 = C - A;
    const Vec3 p = Vec3::Cross(dir, e2);
    const float det = Vec3::Dot(e1, p);
    if (std::fabs(det) < 1e-20f) return false;
    const float inv = 1.0f / det;
    const Vec3 tv = a - A;
    const float u = Vec3::Dot(tv, p) * inv;
    if (u < 0 || u > 1) return false;
    const Vec3 q = Vec3::Cross(tv, e1);
    const float v = Vec3::Dot(dir, q) * inv;
    if (v < 0 || u + v > 1) return false;
    const float s = Vec3::Dot(e2, q) * inv;
    return s >= 0 && s <= 1;
}

float SegmentTriangleSq(Vec3 a, Vec3 b, Vec3 A, Vec3 B, Vec3 C) {
    if (SegmentCrossesTriangle(a, b, A, B, C)) return 0;
    float best = std::min((ShapeTests::ClosestOnTriangle(a, A, B, C) - a).SqrMagnitude(),
                          (ShapeTests::ClosestOnTriangle(b, A, B, C) - b).SqrMagnitude());
    best = std::min(best, ShapeTests::SegmentSegmentSq(a, b, A, B));
    best = std::min(best, ShapeTests::SegmentSegmentSq(a, b, B, C));
    best = std::min(best, ShapeTests::SegmentSegmentSq(a, b, C, A));
    return best;
}

bool IsSphere(Vec3 a, Vec3 b) { return (b - a).SqrMagnitude() < 1e-12f; }

// The moving capsule against one triangle (world), not touching it.
void CapsuleTriangle(Vec3 a, Vec3 b, float r, Vec3 d, float tmax, Vec3 A, Vec3 B, Vec3 C, Best& best) {
    const float reach = best.hit ? best.t : tmax;
    float tt;
    Vec3 nn;
    if (SphereTriangle(a, d, reach, A, B, C, r, tt, nn)) best.Take(tt, nn, a + d * tt - nn * r);
    if (IsSphere(a, b)) return;
    if (SphereTriangle(b, d, best.hit ? best.t : tmax, A, B, C, r, tt, nn))
        best.Take(tt, nn, b + d * tt - nn * r);
    const Vec3 v[4] = {A, B, C, A};
    for (int k = 0; k < 3; ++k) {
        if (PointAgainstCapsule(v[k], a, b, d, r, best.hit ? best.t : tmax, tt, nn)) best.Take(tt, nn, v[k]);
        Vec3 on;
        if (SideAgainstEdge(a, b, d, v[k], v[k + 1], r, best.hit ? best.t : tmax, tt, nn, on))
            best.Take(tt, nn, on);
    }
}

// Visits the mesh's triangles (world) whose bounds meet the box [lo, hi] given in the collider's
// world frame; fn returns false to stop.
template <class F>
void MeshTriangles(const ShapeFrame& f, Vec3 lo, Vec3 hi, F&& fn) {
    const MeshShapeData& m = *f.mesh;
    // The box's corners in the mesh's own (unscaled) space.
    Vec3 llo{3e38f, 3e38f, 3e38f}, lhi{-3e38f, -3e38f, -3e38f};
    for (int c = 0; c < 8; ++c) {
        Vec3 w{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};
        Vec3 l = Div(f.ToLocal(w), f.scale);
        llo = {std::min(llo.x, l.x), std::min(llo.y, l.y), std::min(llo.z, l.z)};
        lhi = {std::max(lhi.x, l.x), std::max(lhi.y, l.y), std::max(lhi.z, l.z)};
    }
    auto world = [&](Vec3 v) { return f.ToWorld(Vec3::Scale(v, f.scale)); };
    if (m.bvh) {
        struct Cb : btTriangleCallback {
            F* fn;
            decltype(world)* toWorld;
            bool stop = false;
            void processTriangle(btVector3* t, int, int) override {
                if (stop) return;
                stop = !(*fn)((*toWorld)({t[0].x(), t[0].y(), t[0].z()}),
                              (*toWorld)({t[1].x(), t[1].y(), t[1].z()}),
                              (*toWorld)({t[2].x(), t[2].y(), t[2].z()}));
            }
        } cb;
        cb.fn = &fn;
        cb.toWorld = &world;
        m.bvh->processAllTriangles(&cb, btVector3(llo.x, llo.y, llo.z), btVector3(lhi.x, lhi.y, lhi.z));
        return;
    }
    auto& v = m.mesh.vertices;
    auto& t = m.mesh.triangles;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        if (!fn(world(v[t[i]]), world(v[t[i + 1]]), world(v[t[i + 2]]))) return;
}

bool ScaleUsable(Vec3 s) {
    return std::fabs(s.x) > 1e-9f && std::fabs(s.y) > 1e-9f && std::fabs(s.z) > 1e-9f;
}

void CapsuleBounds(Vec3 a, Vec3 b, float r, Vec3& lo, Vec3& hi) {
    lo = Vec3{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)} - Vec3{r, r, r};
    hi = Vec3{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} + Vec3{r, r, r};
}

// The capsule a-b (radius r) cast along d against the box of f (ld: d in the box's frame; until:
// no touch after this; reach: what the sweep can touch, in the box's frame), not touching it where
// it starts. The contact goes back to the world.
void CastAgainstBox(const ShapeFrame& f, V4 inv, Vec3 a, Vec3 b, float r, Vec3 ld, float until,
                    const Reach& reach, Best& best) {
    const bool sphere = IsSphere(a, b);
    float tt;
    Vec3 nn;
    // In the box's own frame; normals and points go back to the world at the end.
    const Vec3 la = Turn(inv, a - f.pos), lb = Turn(inv, b - f.pos), h = f.half;
    for (Vec3 end : {la, lb}) {
        if (SphereBox(end, ld, best.hit ? best.t : until, h, r, tt, nn))
            best.Take(tt, nn, end + ld * tt - nn * r);
        if (sphere) break;
    }
    if (!sphere) {
        // The corners within the sweep's box, one bit each (as Corner numbers them): on each axis,
        // which of the two sides lies in it.
        const int sides = reach.Sides(h);
        const int x = (sides & 1 ? 0x55 : 0) | (sides & 2 ? 0xaa : 0);
        const int y = (sides & 4 ? 0x33 : 0) | (sides & 8 ? 0xcc : 0);
        const int z = (sides & 16 ? 0x0f : 0) | (sides & 32 ? 0xf0 : 0);
        for (int held = x & y & z; held; held &= held - 1) {
            const Vec3 V = Corner(h, __builtin_ctz(static_cast<unsigned>(held)));
            if (PointAgainstCapsule(V, la, lb, ld, r, best.hit ? best.t : until, tt, nn))
                best.Take(tt, nn, V);
        }
        SideAgainstBoxEdges(la, lb, ld, h, r, until, reach, sides, best);
    }
    if (best.hit) {
        const V4 rot = Lanes(f.rot);
        best.n = Turn(rot, best.n);
        best.p = f.pos + Turn(rot, best.p);
    }
}

}  // namespace

bool ShapeCasts::Overlap(const ShapeFrame& f, Vec3 a, Vec3 b, float r) {
    if (f.kind == ColliderShape::Box && IsSphere(a, b)) {
        const Vec3 la = f.ToLocal(a);
        return (ShapeTests::ClosestOnBox(la, f.half) - la).SqrMagnitude() <= r * r;
    }
    switch (f.kind) {
        case ColliderShape::Sphere:
            return (ShapeTests::ClosestOnSegment(f.pos, a, b) - f.pos).SqrMagnitude() <= Sq(r + f.radius);
        case ColliderShape::Capsule:
            return ShapeTests::SegmentSegmentSq(a, b, f.CapA(), f.CapB()) <= Sq(r + f.radius);
        case ColliderShape::Box:
            return SegmentBoxSq(f.ToLocal(a), f.ToLocal(b), f.half) <= r * r;
        case ColliderShape::Mesh: {
            if (!f.mesh || !ScaleUsable(f.scale)) return false;
            Vec3 lo, hi;
            CapsuleBounds(a, b, r, lo, hi);
            bool touch = false;
            MeshTriangles(f, lo, hi, [&](Vec3 A, Vec3 B, Vec3 C) {
                touch = SegmentTriangleSq(a, b, A, B, C) <= r * r;
                return !touch;
            });
            return touch;
        }
    }
    return false;
}

Result ShapeCasts::Capsule(const ShapeFrame& f, Vec3 a, Vec3 b, float r, Vec3 d, float tmax, float& t,
                           Vec3& normal, Vec3& point) {
    const bool sphere = IsSphere(a, b);
    // Most candidates are out of reach of the sphere round the whole capsule: one cheap test
    // tells, and one that is not met at the start cannot be touched there either.
    const Vec3 mid = (a + b) * 0.5f;
    const float bound = (b - a).Magnitude() * 0.5f + r;
    bool mayTouch = true;
    Reach reach{};
    float until = tmax;  // no touch after this
    const V4 inv = Lanes(f.invRot);
    Vec3 ld{};  // d in a box's frame
    if (f.kind == ColliderShape::Box) {
        // The capsule's own box, in the box's frame, grown round the box: a cast that never meets it
        // cannot touch, touches only between entering and leaving it, and only what it sweeps then.
        const Vec3 lmid = Turn(inv, mid - f.pos), lhalf = Turn(inv, (b - a) * 0.5f);
        ld = Turn(inv, d);
        const Vec3 ext{std::fabs(lhalf.x) + r, std::fabs(lhalf.y) + r, std::fabs(lhalf.z) + r};
        float t0, t1;
        if (!BoxSpan(lmid, ld, tmax, f.half + ext, t0, t1)) return Result::Miss;
        mayTouch = t0 <= 0;
        // A hair wider, so rounding never drops a grazing contact.
        const float slack = 1e-4f * (1 + std::fabs(t1) + f.half.Magnitude() + ext.Magnitude());
        const Vec3 p0 = lmid + ld * t0, p1 = lmid + ld * t1, e = ext + Vec3{slack, slack, slack};
        reach = {Vec3{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::min(p0.z, p1.z)} - e,
                 Vec3{std::max(p0.x, p1.x), std::max(p0.y, p1.y), std::max(p0.z, p1.z)} + e};
        until = std::min(tmax, t1 + slack);
    }
    // A capsule's cap centres, turned into the world once for every test below.
    Vec3 P = f.pos, Q = f.pos;
    if (f.kind == ColliderShape::Capsule) {
        P = f.CapA();
        Q = f.CapB();
    }
    if (f.kind == ColliderShape::Sphere || f.kind == ColliderShape::Capsule) {
        const float reach = bound + f.radius;
        const Vec3 end = mid + d * (std::isfinite(tmax) ? tmax : 1e5f);
        if (ShapeTests::SegmentSegmentSq(mid, end, P, Q) > reach * reach) return Result::Miss;
    }
    if (f.kind == ColliderShape::Capsule) {
        // Overlap's test, with the cap centres at hand.
        if (ShapeTests::SegmentSegmentSq(a, b, P, Q) <= Sq(r + f.radius)) return Result::Touching;
    } else if (mayTouch && Overlap(f, a, b, r)) {
        return Result::Touching;
    }
    Best best;
    float tt;
    Vec3 nn;
    switch (f.kind) {
        case ColliderShape::Sphere: {
            const float rho = f.radius + r;
            if (sphere) {
                if (ShapeTests::RaySphere(a - f.pos, d, tmax, rho, tt, nn))
                    best.Take(tt, nn, f.pos + nn * f.radius);
            } else if (PointAgainstCapsule(f.pos, a, b, d, rho, tmax, tt, nn)) {
                best.Take(tt, nn, f.pos + nn * f.radius);
            }
            break;
        }
        case ColliderShape::Capsule: {
            const float rho = f.radius + r;
            for (Vec3 end : {a, b}) {
                if (RayCapsule(end, d, P, Q, rho, best.hit ? best.t : tmax, tt, nn))
                    best.Take(tt, nn, end + d * tt - nn * r);
                if (sphere) break;
            }
            if (!sphere) {
                for (Vec3 V : {P, Q})
                    if (PointAgainstCapsule(V, a, b, d, rho, best.hit ? best.t : tmax, tt, nn))
                        best.Take(tt, nn, V + nn * f.radius);
                Vec3 on;
                if (SideAgainstEdge(a, b, d, P, Q, rho, best.hit ? best.t : tmax, tt, nn, on))
                    best.Take(tt, nn, on + nn * f.radius);
            }
            break;
        }
        case ColliderShape::Box:
            CastAgainstBox(f, inv, a, b, r, ld, until, reach, best);
            break;
        case ColliderShape::Mesh: {
            if (!f.mesh || !ScaleUsable(f.scale)) return Result::Miss;
            // An unlimited cast is cut where it leaves the mesh's reach.
            float reach = tmax;
            if (!std::isfinite(reach)) {
                Vec3 ml = Vec3::Scale(f.mesh->lo, f.scale), mh = Vec3::Scale(f.mesh->hi, f.scale);
                reach = (mh - ml).Magnitude() + (a - f.pos).Magnitude() + (b - a).Magnitude() + r + 1;
            }
            Vec3 lo0, hi0, lo1, hi1;
            CapsuleBounds(a, b, r, lo0, hi0);
            CapsuleBounds(a + d * reach, b + d * reach, r, lo1, hi1);
            const Vec3 lo{std::min(lo0.x, lo1.x), std::min(lo0.y, lo1.y), std::min(lo0.z, lo1.z)};
            const Vec3 hi{std::max(hi0.x, hi1.x), std::max(hi0.y, hi1.y), std::max(hi0.z, hi1.z)};
            MeshTriangles(f, lo, hi, [&](Vec3 A, Vec3 B, Vec3 C) {
                CapsuleTriangle(a, b, r, d, reach, A, B, C, best);
                return true;
            });
            break;
        }
    }
    if (!best.hit) return Result::Miss;
    t = best.t;
    normal = best.n;
    point = best.p;
    return Result::Hit;
}

}  // namespace hp
