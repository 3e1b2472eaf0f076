#pragma once
// Closeness checks for vectors and rotations shared by the tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/Math.h"

namespace hp::test {

inline void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f, const std::string& what = "") {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// q and -q are the same rotation.
inline void ExpectSameRotation(Quat a, Quat b, float eps = 1e-4f) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::abs(dot), 1.0f, eps);
}

}  // namespace hp::test
