#pragma once
// Sphere and capsule casts and capsule overlaps against one placed shape, exact and analytic: a
// moving capsule first touches a box, capsule, sphere or triangle either with one of its end
// spheres, or with its side against one of the shape's edges or corners, and each of those is a
// ray against a sphere, a capsule or a flat slab. A sphere is a capsule whose cap centres meet.

#include "host/physics/ShapeFrame.h"

namespace hp {

struct ShapeCasts {
    enum class Result { Miss, Hit, Touching };

    // The capsule with cap centres a and b and radius r moved along the unit direction d, up to
    // tmax. Touching: it already touches the shape where it starts (no hit, as for the library's
    // casts). On a hit: the distance moved, the shape's normal at the contact (towards the
    // capsule) and the contact point on the shape.
    static Result Capsule(const ShapeFrame& f, Vec3 a, Vec3 b, float r, Vec3 d, float tmax, float& t,
                          Vec3& normal, Vec3& point);
    // Whether the capsule reaches the shape (distance at most r).
    static bool Overlap(const ShapeFrame& f, Vec3 a, Vec3 b, float r);
};

}  // namespace hp
