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
inline bool ShapeTests::RayBox(Vec3 o, Vec3 d, float tmax, Vec3 h, float& t, Vec3& n) {
    using V4 = float __attribute__((vector_size(16)));
    auto least = [](float v) { return std::fabs(v) < 1e-12f ? std::copysign(1e-12f, v) : v; };
    const V4 inv = V4{1, 1, 1, 1} / V4{least(d.x), least(d.y), least(d.z), 1};
    const V4 ov{o.x, o.y, o.z, 0}, hv{h.x, h.y, h.z, 0};
    const V4 t1 = (-hv - ov) * inv, t2 = (hv - ov) * inv;
    const V4 tn = t1 < t2 ? t1 : t2, tf = t1 < t2 ? t2 : t1;
    const float e01 = tn[0] >= tn[1] ? tn[0] : tn[1];
    const float tEnter = e01 >= tn[2] ? e01 : tn[2];
    float tExit = tf[0] < tf[1] ? tf[0] : tf[1];
    tExit = tExit < tf[2] ? tExit : tf[2];
    tExit = tExit < tmax ? tExit : tmax;
    if (!(tEnter <= tExit && tEnter >= 0.0f)) return false;
    // The face entered: the first axis whose slab is entered last; its lower face when the ray
    // moves up that axis.
    const int axis = tn[0] >= tn[1] && tn[0] >= tn[2] ? 0 : (tn[1] >= tn[2] ? 1 : 2);
    t = tEnter;
    n = AxisVector(axis) * (t1[axis] > t2[axis] ? 1.0f : -1.0f);
    return true;
}

}  // namespace hp
