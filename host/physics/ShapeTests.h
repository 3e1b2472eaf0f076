#pragma once
// Exact ray and distance tests against boxes, spheres, capsules and triangles in their own local
// frame (centred on the origin, capsules along one axis). Rays start outside: an origin inside
// the shape is no hit.

#include <cmath>
#include <utility>

#include "platform/Math.h"

namespace hp {

struct ShapeTests {
    // Each returns whether the ray (unit direction) meets the shape within tmax, with the
    // distance and the outward normal.
    static inline bool RayBox(Vec3 o, Vec3 d, float tmax, Vec3 half, float& t, Vec3& n);
    // The same on x, y, z lanes (the fourth unused): the face entered as an axis and a sign.
    using V4 = float __attribute__((vector_size(16)));
    static inline bool RayBox(V4 o, V4 d, float tmax, V4 half, float& t, int& axis, float& sign);
    // v turned by the unit quaternion q (x, y, z, w lanes): v + 2w(q×v) + 2q×(q×v).
    static V4 Turn(V4 q, V4 v) {
        auto cross = [](V4 a, V4 b) {
            return __builtin_shufflevector(a, a, 1, 2, 0, 3) * __builtin_shufflevector(b, b, 2, 0, 1, 3) -
                   __builtin_shufflevector(a, a, 2, 0, 1, 3) * __builtin_shufflevector(b, b, 1, 2, 0, 3);
        };
        const V4 t = cross(q, v) * 2.0f;
        return v + t * q[3] + cross(q, t);
    }
    static bool RaySphere(Vec3 o, Vec3 d, float tmax, float r, float& t, Vec3& n);
    static bool RayCapsule(Vec3 o, Vec3 d, float tmax, int axis, float segHalf, float r, float& t, Vec3& n);

    static Vec3 ClosestOnBox(Vec3 p, Vec3 half);
    static Vec3 ClosestOnSegment(Vec3 p, Vec3 a, Vec3 b);
    static Vec3 ClosestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c);
    // Squared distance between the segments p0-p1 and q0-q1.
    static float SegmentSegmentSq(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1);
    static Vec3 AxisVector(int axis) {
        return axis == 0 ? Vec3{1, 0, 0} : axis == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    }
};

// Most rays of a town meet boxes: inline, so the walk of the query tree calls nothing for them.
// All three slabs at once and without branches until the end: a ray's boxes are too varied for
// branches to guess. Along an axis the ray barely moves on (under 1e-12), its direction is
// taken as that small, so the slab either holds the whole ray or none of it.
inline bool ShapeTests::RayBox(V4 o, V4 d, float tmax, V4 h, float& t, int& axis, float& sign) {
    using V4i = int __attribute__((vector_size(16)));
    // Each lane under 1e-12 in size becomes 1e-12 of its sign (the fourth lane is not read).
    // (Compared as integers: the order of non-negative floats' bits is theirs.)
    const V4i bits = reinterpret_cast<V4i>(d), size = bits & 0x7fffffff;
    const V4i least = reinterpret_cast<V4i>(V4{} + 1e-12f);
    const V4i small = size < least;
    const V4 inv = V4{1, 1, 1, 1} / reinterpret_cast<V4>((small & ((bits ^ size) | least)) | (~small & bits));
    const V4 t1 = (-h - o) * inv, t2 = (h - o) * inv;
    const V4i lt = t1<t2, gt = t1> t2;
    const V4 tn = lt ? t1 : t2, tf = lt ? t2 : t1;
    const float e01 = tn[0] >= tn[1] ? tn[0] : tn[1];
    const float tEnter = e01 >= tn[2] ? e01 : tn[2];
    float tExit = tf[0] < tf[1] ? tf[0] : tf[1];
    tExit = tExit < tf[2] ? tExit : tf[2];
    tExit = tExit < tmax ? tExit : tmax;
    if (!(tEnter <= tExit && tEnter >= 0.0f)) return false;
    // The face entered: the first axis whose slab is entered last; its lower face when the ray
    // moves up that axis.
    // (Without branches: which face a ray enters, no branch can guess.)
    const int first = (tn[0] >= tn[1]) & (tn[0] >= tn[2]), second = tn[1] >= tn[2];
    axis = (1 - first) * (2 - second);
#if defined(__SSE__)
    const int up = __builtin_ia32_movmskps(reinterpret_cast<V4>(gt));
#else
    const int up = (gt[0] & 1) | (gt[1] & 2) | (gt[2] & 4);
#endif
    sign = static_cast<float>(((up >> axis) & 1) * 2 - 1);
    t = tEnter;
    return true;
}

inline bool ShapeTests::RayBox(Vec3 o, Vec3 d, float tmax, Vec3 h, float& t, Vec3& n) {
    int axis;
    float sign;
    if (!RayBox(V4{o.x, o.y, o.z, 0}, V4{d.x, d.y, d.z, 0}, tmax, V4{h.x, h.y, h.z, 0}, t, axis, sign))
        return false;
    n = AxisVector(axis) * sign;
    return true;
}

}  // namespace hp
