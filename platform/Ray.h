#pragma once
// A half-line in world space: cameras make them through screen points, physics casts them.

#include "platform/Math.h"

namespace hp {

struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};  // unit length
    constexpr Ray() = default;
    Ray(Vec3 o, Vec3 d) : origin(o), direction(d.Normalized()) {}
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace hp
