#pragma once
// Triangle meshes of the built-in primitives, in the sizes the renderers draw them: a unit cube,
// a 10 x 10 plane facing up, a unit quad facing -z, a sphere of radius 0.5, a capsule and a
// cylinder of radius 0.5 and height 2, all centred on the origin. Front faces point outward.

#include <string_view>

#include "platform/Physics.h"

namespace hp {

struct PrimitiveMeshes {
    // False (and the mesh untouched) for an unknown name.
    static bool Make(std::string_view name, CollisionMesh& out);
    // Closed shapes for colliders: a box of half extents `half`, and a capsule along `axis` with
    // cap centres `segHalf` from the middle (a sphere when 0).
    static void Box(Vec3 half, CollisionMesh& out);
    static void Capsule(int axis, float segHalf, float radius, int segments, CollisionMesh& out);
};

}  // namespace hp
