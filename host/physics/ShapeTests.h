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
inline bool ShapeTests::RayBox(Vec3 o, Vec3 d, float tmax, Vec3 h, float& t, Vec3& n) {
    float tEnter = -3.0e38f, tExit = tmax;
    int axis = -1;
    float sign = 0;
    const float oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z}, hc[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(dc[i]) < 1e-12f) {
            if (oc[i] < -hc[i] || oc[i] > hc[i]) return false;
            continue;
        }
        float inv = 1.0f / dc[i];
        float t1 = (-hc[i] - oc[i]) * inv, t2 = (hc[i] - oc[i]) * inv;
        float s = -1.0f;  // entering through the lower face when moving up the axis
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1.0f;
        }
        if (t1 > tEnter) {
            tEnter = t1;
            axis = i;
            sign = s;
        }
        if (t2 < tExit) tExit = t2;
        if (tEnter > tExit) return false;
    }
    if (axis < 0 || tEnter < 0.0f || tEnter > tmax) return false;
    t = tEnter;
    n = AxisVector(axis) * sign;
    return true;
}

}  // namespace hp
