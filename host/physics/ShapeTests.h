#pragma once
// Exact ray and distance tests against boxes, spheres, capsules and triangles in their own local
// frame (centred on the origin, capsules along one axis). Rays start outside: an origin inside
// the shape is no hit.

#include "platform/Math.h"

namespace hp {

struct ShapeTests {
    // Each returns whether the ray (unit direction) meets the shape within tmax, with the
    // distance and the outward normal.
    static bool RayBox(Vec3 o, Vec3 d, float tmax, Vec3 half, float& t, Vec3& n);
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

}  // namespace hp
