#pragma once
// Column-major 4x4 matrices for the GL renderer. The world is y up, z forward, x right, and
// cameras look along +z, so the projections here map +z (not -z) into the screen.

#include <cmath>

#include "platform/Math.h"

namespace hp::gl {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4& b) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(rr, k) * b.at(k, c);
                r.at(rr, c) = s;
            }
        return r;
    }
    Vec3 Point(Vec3 p) const {
        return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
                at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
                at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
    }
    Vec3 Direction(Vec3 d) const {
        return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z,
                at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
                at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
    }

    // Translation * rotation * scale.
    static Mat4 TRS(Vec3 t, Quat q, Vec3 s) {
        Mat4 r;
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        const float c[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                            2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                            2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
        const float sc[3] = {s.x, s.y, s.z};
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) r.at(row, col) = c[col * 3 + row] * sc[col];
        r.at(0, 3) = t.x;
        r.at(1, 3) = t.y;
        r.at(2, 3) = t.z;
        return r;
    }
    // The inverse of a rigid placement (a camera's view).
    static Mat4 View(Vec3 pos, Quat rot) {
        const Quat inv = rot.Inverse();
        Mat4 r = TRS({}, inv, {1, 1, 1});
        const Vec3 t = inv * (pos * -1.0f);
        r.at(0, 3) = t.x;
        r.at(1, 3) = t.y;
        r.at(2, 3) = t.z;
        return r;
    }
    static Mat4 Perspective(float fovYDeg, float aspect, float nearZ, float farZ) {
        Mat4 r;
        const float f = 1.0f / std::tan(fovYDeg * 0.5f * kDeg2Rad);
        r.at(0, 0) = f / aspect;
        r.at(1, 1) = f;
        r.at(2, 2) = (farZ + nearZ) / (farZ - nearZ);
        r.at(2, 3) = -2.0f * farZ * nearZ / (farZ - nearZ);
        r.at(3, 2) = 1.0f;
        r.at(3, 3) = 0.0f;
        return r;
    }
    // x, y in l..r, b..t; z from nearZ (-1) to farZ (+1).
    static Mat4 Ortho(float l, float rr, float b, float t, float nearZ, float farZ) {
        Mat4 r;
        r.at(0, 0) = 2.0f / (rr - l);
        r.at(1, 1) = 2.0f / (t - b);
        r.at(2, 2) = 2.0f / (farZ - nearZ);
        r.at(0, 3) = -(rr + l) / (rr - l);
        r.at(1, 3) = -(t + b) / (t - b);
        r.at(2, 3) = -(farZ + nearZ) / (farZ - nearZ);
        return r;
    }
};

// The normal matrix of a TRS placement: rotation times inverse scale (3x3, column-major).
inline void NormalMatrix(Quat q, Vec3 s, float out[9]) {
    const Mat4 r = Mat4::TRS({}, q, {1, 1, 1});
    const float inv[3] = {s.x != 0 ? 1 / s.x : 0, s.y != 0 ? 1 / s.y : 0, s.z != 0 ? 1 / s.z : 0};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = r.at(row, col) * inv[col];
}

}  // namespace hp::gl
