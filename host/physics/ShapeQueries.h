#pragma once
// Queries against one placed shape: rays, sphere overlap, nearest point, bounds and its
// surface as triangles. Boxes, spheres and capsules are exact analytic tests; meshes walk their
// BVH (or every triangle when they have none).

#include <vector>

#include "host/physics/ShapeFrame.h"
#include "host/physics/ShapeTests.h"

namespace hp {

struct ShapeQueries {
    static bool Ray(const ShapeFrame& f, Vec3 o, Vec3 d, float tmax, float& t, Vec3& n) {
        // Boxes inline: they are most of what rays meet.
        if (f.kind != ColliderShape::Box) return RayCurved(f, o, d, tmax, t, n);
        using V4 = ShapeTests::V4;
        const V4 q{f.invRot.x, f.invRot.y, f.invRot.z, f.invRot.w};
        int axis;
        float sign;
        if (!ShapeTests::RayBox(ShapeTests::Turn(q, V4{o.x - f.pos.x, o.y - f.pos.y, o.z - f.pos.z, 0}),
                                ShapeTests::Turn(q, V4{d.x, d.y, d.z, 0}), tmax,
                                V4{f.half.x, f.half.y, f.half.z, 0}, t, axis, sign))
            return false;
        // Turned back by the inverse of invRot: the same as rot, without reading past the box's fields
        // (on lanes, the same sums as Quat's turn).
        const V4 face =
            V4{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, 0} * sign;
        const V4 back = ShapeTests::Turn(V4{-q[0], -q[1], -q[2], q[3]}, face);
        n = {back[0], back[1], back[2]};
        return true;
    }
    // Spheres, capsules and meshes.
    static bool RayCurved(const ShapeFrame& f, Vec3 o, Vec3 d, float tmax, float& t, Vec3& n);
    static bool SphereOverlap(const ShapeFrame& f, Vec3 c, float r);
    static Vec3 ClosestPoint(const ShapeFrame& f, Vec3 p);
    static void Bounds(const ShapeFrame& f, Vec3& lo, Vec3& hi);
    static void Triangles(const ShapeFrame& f, std::vector<Vec3>& vertices, std::vector<int>& indices);
};

}  // namespace hp
