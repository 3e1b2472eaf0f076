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
        Vec3 ln;
        if (!ShapeTests::RayBox(f.ToLocal(o), f.invRot * d, tmax, f.half, t, ln)) return false;
        n = f.invRot.Inverse() * ln;  // the same as rot, without reading past the box's fields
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
