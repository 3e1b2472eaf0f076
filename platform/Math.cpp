/*
 * Rotation arithmetic on quaternions: conversion to Euler angles, building from directions,
 * blending and stepping. LookRotation makes three perpendicular axes and hands them to FromBasis;
 * RotateTowards measures with Angle and moves with Slerp, which hands close rotations to Lerp.
 */
#include "platform/Math.h"

namespace hp {
namespace {

float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360, so this keeps the result below it.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Quat FromBasis(Vec3 r, Vec3 u, Vec3 f) {
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch takes its root from a component that is well away from zero, so the divisions by
    // s stay accurate. For identity axes the trace is 3, s is 4 and w is 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

}  // namespace

Vec3 Quat::EulerAngles() const {
    Quat q = Normalized();
    float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    float m02 = 2 * (q.x * q.z + q.w * q.y);
    float m10 = 2 * (q.x * q.y + q.w * q.z);
    float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    float m12 = 2 * (q.y * q.z - q.w * q.x);
    float m20 = 2 * (q.x * q.z - q.w * q.y);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    // cos x from the two entries it scales: near straight up or down it stays exact where asin does not.
    float cx = std::hypot(m02, m22);
    // cx is never negative, so the pitch lies within -90..90 before wrapping: -30 is returned as
    // 330.
    float ex = std::atan2(-m12, cx);
    float ey, ez;
    if (cx > 3e-4f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Gimbal lock (within about 0.02 degrees of it): fold the roll into the heading.
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    if (f == Vec3{}) return Identity();
    Vec3 r = Vec3::Cross(up, f).Normalized();
    if (r == Vec3{}) {
        // Looking straight along up: pick any right that is perpendicular.
        r = Vec3::Cross(std::fabs(f.x) < 0.9f ? Vec3::Right() : Vec3::Forward(), f).Normalized();
        // Crossing back turns r towards the helper axis: for f = (0, 1, 0) the first cross gives
        // (0, 0, 1), this one (1, 0, 0).
        r = Vec3::Cross(f, r).Normalized();
        if (r == Vec3{}) return Identity();
    }
    Vec3 u = Vec3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quat Quat::FromToRotation(Vec3 from, Vec3 to) {
    Vec3 a = from.Normalized(), b = to.Normalized();
    if (a == Vec3{} || b == Vec3{}) return Identity();
    float d = Vec3::Dot(a, b);
    if (d > 0.999999f) return Identity();
    // Opposite directions have no cross product to turn about, so take a half turn about an axis
    // perpendicular to a; the second try covers a lying along Right.
    if (d < -0.999999f) {
        Vec3 axis = Vec3::Cross(Vec3::Right(), a);
        if (axis.SqrMagnitude() < 1e-6f) axis = Vec3::Cross(Vec3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vec3 c = Vec3::Cross(a, b);
    // The cross product has length sin and 1 + d is 1 + cos, which is the half-angle quaternion up
    // to scale. At 90 degrees both are 1, normalised to 0.707 each.
    return Quat{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float d = Dot(a, b);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Nearly equal rotations would divide by a sine close to zero below.
    if (d > 0.9995f) return Lerp(a, b, t);
    float th = std::acos(std::clamp(d, -1.0f, 1.0f));
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .Normalized();
}

Quat Quat::Lerp(Quat a, Quat b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
}

float Quat::Angle(Quat a, Quat b) {
    float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
    // The dot product is the cosine of half the angle, hence the doubling: 0.7071 gives 90
    // degrees. Differences below about 0.05 degrees read as 0.
    return d > 0.9999999f ? 0.0f : std::acos(std::min(d, 1.0f)) * 2.0f * kRad2Deg;
}

Quat Quat::RotateTowards(Quat from, Quat to, float maxDegrees) {
    float ang = Angle(from, to);
    if (ang == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, t is 1/3; the cap at 1 prevents overshooting.
    return Slerp(from, to, std::min(1.0f, maxDegrees / ang));
}

}  // namespace hp
