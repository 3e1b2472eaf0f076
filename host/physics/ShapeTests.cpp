/*
 * Closed-form geometry without any state, in whatever space the caller has chosen. The ray tests
 * expect the shape centred on the origin and a unit direction, and write t and n only on a hit.
 * RayCapsule is put together from ClosestOnSegment and RaySphere, so a change to either reaches
 * it. The closest-point functions return points, leaving callers to compare squared distances.
 */
#include "host/physics/ShapeTests.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hp {
namespace {
inline float Comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
}  // namespace

bool ShapeTests::RaySphere(Vec3 o, Vec3 d, float tmax, float r, float& t, Vec3& n) {
    float c = Vec3::Dot(o, o) - r * r;
    if (c <= 0.0f) return false;  // starts inside
    float b = Vec3::Dot(o, d);
    if (b >= 0.0f) return false;  // heading away
    // The quadratic's leading term is left out because d is unit length. From (0, 0, -5) along +z
    // with r = 1: c = 24, b = -5, disc = 1, so t = 4.
    float disc = b * b - c;
    if (disc < 0.0f) return false;
    float tt = -b - std::sqrt(disc);
    if (tt < 0.0f) tt = 0.0f;
    if (tt > tmax) return false;
    t = tt;
    n = (o + d * tt) / r;
    return true;
}

bool ShapeTests::RayCapsule(Vec3 o, Vec3 d, float tmax, int axis, float segHalf, float r, float& t, Vec3& n) {
    Vec3 ax = AxisVector(axis);
    Vec3 a = ax * -segHalf, b = ax * segHalf;
    // Checked against the whole capsule first: a ray starting between the caps could otherwise hit
    // an end sphere from within.
    if ((o - ClosestOnSegment(o, a, b)).SqrMagnitude() <= r * r) return false;
    bool hit = false;
    float best = tmax;
    // The side: the infinite cylinder, kept where the entry lies between the cap centres.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    float ou = Comp(o, u), ov = Comp(o, v), du = Comp(d, u), dv = Comp(d, v);
    float qa = du * du + dv * dv;
    // Next to nothing across the axis means the ray runs along it, and only the caps can be
    // entered.
    if (qa > 1e-12f) {
        float qb = ou * du + ov * dv;
        float qc = ou * ou + ov * ov - r * r;
        float disc = qb * qb - qa * qc;
        if (disc >= 0.0f) {
            float tt = (-qb - std::sqrt(disc)) / qa;
            if (tt >= 0.0f && tt <= best) {
                float y = Comp(o, axis) + tt * Comp(d, axis);
                // An entry beyond the segment is on the infinite cylinder but not on the capsule;
                // the caps decide there.
                if (y >= -segHalf && y <= segHalf) {
                    best = tt;
                    Vec3 p = o + d * tt;
                    n = (p - ax * y) / r;
                    hit = true;
                }
            }
        }
    }
    // The caps: the first entry into either end sphere.
    for (float end : {-segHalf, segHalf}) {
        Vec3 c = ax * end;
        float tt;
        Vec3 nn;
        // Passing best as the limit lets a cap win only if it is no farther than what was found.
        // From (0, 10, 0) straight down the y axis, with segHalf 2 and r 1, the lower cap gives
        // 11, then the upper one 7.
        if (RaySphere(o - c, d, best, r, tt, nn) && tt <= best) {
            best = tt;
            n = nn;
            hit = true;
        }
    }
    if (hit) t = best;
    return hit;
}

Vec3 ShapeTests::ClosestOnBox(Vec3 p, Vec3 h) {
    return {std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z)};
}

Vec3 ShapeTests::ClosestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
    Vec3 ab = b - a;
    float len2 = ab.SqrMagnitude();
    // A segment shrunk to a point, as in a capsule that is really a sphere, would divide by zero
    // below.
    if (len2 < 1e-20f) return a;
    float s = std::clamp(Vec3::Dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * s;
}

Vec3 ShapeTests::ClosestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    // Voronoi regions of the triangle (Ericson, Real-Time Collision Detection 5.1.5).
    Vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = Vec3::Dot(ab, ap), d2 = Vec3::Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    Vec3 bp = p - b;
    float d3 = Vec3::Dot(ab, bp), d4 = Vec3::Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    // d1 - d3 is the squared length of ab. With ab 4 long and p's foot 1 from a, d1 = 4 and d3 =
    // -12, giving 0.25.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    Vec3 cp = p - c;
    float d5 = Vec3::Dot(ab, cp), d6 = Vec3::Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

float ShapeTests::SegmentSegmentSq(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1) {
    // Closest points of two segments (Ericson 5.1.9).
    Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    float a = d1.SqrMagnitude(), e = d2.SqrMagnitude(), f = Vec3::Dot(d2, r);
    float s = 0, t = 0;
    const float eps = 1e-12f;
    if (a <= eps && e <= eps) return r.SqrMagnitude();
    if (a <= eps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = Vec3::Dot(d1, r);
        if (e <= eps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = Vec3::Dot(d1, d2);
            float denom = a * e - b * b;
            // Parallel segments have no single closest pair, so s starts at 0 and t follows from
            // it.
            s = denom != 0.0f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // Once t is clamped, s no longer fits it and is found anew for that end of the second
            // segment.
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return ((p0 + d1 * s) - (q0 + d2 * t)).SqrMagnitude();
}

}  // namespace hp
