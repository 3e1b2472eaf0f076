/*
 * Gives the game small value types for points, directions, rotations, colours and rectangles, plus
 * scalar helpers for easing and angles. The functions defined here keep no state: results depend
 * on the operands alone, and only the assigning vector operators and Normalize change their
 * object. Rotations start as a half-angle quaternion in AngleAxis, are combined by quaternion
 * multiplication with the right-hand one acting first, and reach vectors through Quat times Vec3.
 * Degenerate input mostly takes an early way out, such as a zero vector or the identity, instead
 * of a division by zero.
 */
#pragma once
// Vectors, rotations and colours shared by the engine and the game logic.
// Axes: y up, z forward, x right; angles in degrees.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hp {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr bool operator==(const Vec2&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Compares exactly, with no tolerance, so equal-looking results of different arithmetic may
    // not match. AngleAxis can test against zero this way because Normalized returns an exact zero
    // for short vectors.
    constexpr bool operator==(const Vec3&) const = default;

    float SqrMagnitude() const { return x * x + y * y + z * z; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // A vector shorter than 1e-5 normalises to zero rather than to noise.
    Vec3 Normalized() const {
        float m = Magnitude();
        return m > 1e-5f ? *this / m : Vec3{};
    }
    void Normalize() { *this = Normalized(); }

    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Down() { return {0, -1, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
    static constexpr Vec3 Back() { return {0, 0, -1}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
    static constexpr Vec3 Left() { return {-1, 0, 0}; }

    static constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order of the operands sets the sign: Cross(Right, Up) is Forward, Cross(Up, Right) is
    // Back.
    static constexpr Vec3 Cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
    static constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return a + (b - a) * t;
    }
    // Values of t outside 0..1 carry on along the line: t = 2 lands as far beyond b as b is from
    // a.
    static constexpr Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    static constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vec3 MoveTowards(Vec3 from, Vec3 to, float maxStep) {
        Vec3 d = to - from;
        float m = d.Magnitude();
        // Returning the target itself ends the motion exactly there, without overshoot or rounding
        // drift. The zero test still matters when maxStep is negative, where the division below
        // would otherwise be by zero.
        if (m <= maxStep || m == 0.0f) return to;
        return from + d / m * maxStep;
    }
    static Vec3 ProjectOnPlane(Vec3 v, Vec3 normal) {
        float sq = normal.SqrMagnitude();
        // The normal may have any length, since the division by its squared length below cancels
        // it. One too short to define a plane leaves v as it is.
        if (sq < 1e-12f) return v;
        return v - normal * (Dot(v, normal) / sq);
    }
    // Unsigned angle in degrees between two directions.
    static float Angle(Vec3 a, Vec3 b) {
        float d = std::sqrt(a.SqrMagnitude() * b.SqrMagnitude());
        if (d < 1e-15f) return 0.0f;
        // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN.
        float c = std::clamp(Dot(a, b) / d, -1.0f, 1.0f);
        return std::acos(c) * kRad2Deg;
    }
    // Signed angle from a to b seen around axis.
    static float SignedAngle(Vec3 a, Vec3 b, Vec3 axis) {
        float ang = Angle(a, b);
        // Only the side of the axis decides the sign; the size is the full angle between a and b,
        // not its projection. About Up, Forward to Right is +90 and Right to Forward is -90.
        // Opposite vectors have a zero cross product and give +180.
        return Dot(axis, Cross(a, b)) < 0 ? -ang : ang;
    }
};

inline constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

// A default one is the identity, not all zeros. A quaternion and its negation turn vectors alike,
// yet == tells them apart.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Quat&) const = default;

    static constexpr Quat Identity() { return {0, 0, 0, 1}; }

    // The product turns by b first and then by this one, so swapping the operands generally
    // changes the result.
    constexpr Quat operator*(Quat b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    Vec3 operator*(Vec3 v) const {
        // v' = v + 2w(q×v) + 2q×(q×v)
        Vec3 q{x, y, z};
        // The doubled cross product serves both remaining terms, which avoids two full quaternion
        // products. Lengths are kept only when the quaternion has unit length.
        Vec3 t = Vec3::Cross(q, v) * 2.0f;
        return v + t * w + Vec3::Cross(q, t);
    }
    constexpr Quat Inverse() const { return {-x, -y, -z, w}; }  // for unit quaternions

    Quat Normalized() const {
        float m = std::sqrt(x * x + y * y + z * z + w * w);
        if (m < 1e-5f) return Identity();
        return {x / m, y / m, z / m, w / m};
    }

    static constexpr float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

    static Quat AngleAxis(float degrees, Vec3 axis) {
        Vec3 n = axis.Normalized();
        // Without a usable axis there is no turn to make; going on would give a quaternion that is
        // not of unit length.
        if (n == Vec3{}) return Identity();
        // Quaternions hold half the angle: 90 degrees about Up gives (0, 0.707, 0, 0.707), which
        // takes Forward to Right.
        float h = degrees * kDeg2Rad * 0.5f;
        float s = std::sin(h);
        return {n.x * s, n.y * s, n.z * s, std::cos(h)};
    }

    // Turns first about z, then about x, then about y.
    static Quat Euler(float ex, float ey, float ez) {
        return AngleAxis(ey, Vec3::Up()) * AngleAxis(ex, Vec3::Right()) * AngleAxis(ez, Vec3::Forward());
    }
    static Quat Euler(Vec3 e) { return Euler(e.x, e.y, e.z); }

    // Euler angles of this rotation in the same order, each in 0..360.
    Vec3 EulerAngles() const;

    // A rotation whose forward (+z) looks along `forward` with `up` as near to up as it can.
    static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());
    static Quat FromToRotation(Vec3 from, Vec3 to);
    static Quat Slerp(Quat a, Quat b, float t);
    static Quat Lerp(Quat a, Quat b, float t);
    static Quat RotateTowards(Quat from, Quat to, float maxDegrees);
    static float Angle(Quat a, Quat b);
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    static Color Lerp(Color a, Color b, float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    // The low edges belong to the rectangle and the high ones do not, so a point on the border
    // shared by two neighbours counts for one of them only. A rectangle of zero width or height
    // contains nothing.
    constexpr bool Contains(Vec2 p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    constexpr bool operator==(const Rect&) const = default;
};

namespace mathf {
// lo must not be greater than hi, as std::clamp requires.
inline float Clamp(float v, float lo, float hi) { return std::clamp(v, lo, hi); }
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
// Also works for a falling range: from 10 to 0, the value 2.5 gives 0.75. An empty range gives 0
// instead of dividing by zero.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
inline float MoveTowards(float cur, float target, float maxDelta) {
    if (std::fabs(target - cur) <= maxDelta) return target;
    return cur + (target > cur ? maxDelta : -maxDelta);
}
// Wraps an angle difference into -180..180.
inline float DeltaAngle(float cur, float target) {
    // fmod keeps the sign of the difference, so d lies between -360 and 360 and one correction is
    // enough. From 350 to 10 the difference is -340, which becomes 20. Half a turn comes out as
    // +180 in either direction.
    float d = std::fmod(target - cur, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}
// Takes the short way round and does not wrap the result: halfway from 350 to 10 is 360, not 0.
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
inline float MoveTowardsAngle(float cur, float target, float maxDelta) {
    float d = DeltaAngle(cur, target);
    // Within reach, the target is returned as the caller wrote it; otherwise the step follows the
    // short way and may leave 0..360.
    if (-maxDelta < d && d < maxDelta) return target;
    return MoveTowards(cur, cur + d, maxDelta);
}
inline float Repeat(float t, float length) {
    // floor, unlike truncation, brings negative input into range too: -1 with length 3 gives 2.
    // The clamp catches rounding at the ends. length must be positive.
    return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}
inline float PingPong(float t, float length) {
    // One round trip is twice the length, and the distance from its middle folds the way back: 5
    // with length 3 gives 3 - |5 - 3| = 1.
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
inline float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // The curve 3t² - 2t³ has no slope at either end, so motion starts and stops gently: 0.25
    // becomes about 0.156.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
}  // namespace mathf

}  // namespace hp
