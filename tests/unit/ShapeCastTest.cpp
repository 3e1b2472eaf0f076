// Sphere and capsule casts and capsule overlaps against a slow reference: the capsule moved step
// by step, its distance from the shape taken at many points along its axis.
#include <gtest/gtest.h>

#include <random>

#include "host/physics/MeshShapeData.h"
#include "host/physics/ShapeCasts.h"
#include "host/physics/ShapeQueries.h"
#include "host/physics/ShapeTests.h"

namespace hp::test {
namespace {

using Result = ShapeCasts::Result;

ShapeFrame Placed(ColliderShape kind, Vec3 pos, Quat rot) {
    ShapeFrame f;
    f.kind = kind;
    f.pos = pos;
    f.rot = rot;
    f.invRot = rot.Inverse();
    return f;
}

// How far the capsule a-b of radius r is from the shape (below 0: into it).
float Clearance(const ShapeFrame& f, Vec3 a, Vec3 b, float r) {
    float best = 1e9f;
    for (int k = 0; k <= 256; ++k) {
        Vec3 p = Vec3::Lerp(a, b, k / 256.0f);
        best = std::min(best, Vec3::Distance(ShapeQueries::ClosestPoint(f, p), p));
    }
    return best - r;
}

// The first time the moved capsule touches, by steps and then halving; -1 when it never does.
float FirstTouch(const ShapeFrame& f, Vec3 a, Vec3 b, float r, Vec3 d, float tmax) {
    const float step = 0.02f;
    float prev = 0;
    for (float t = 0; t <= tmax + step; t += step) {
        const float tt = std::min(t, tmax);
        if (Clearance(f, a + d * tt, b + d * tt, r) <= 0) {
            float lo = prev, hi = tt;
            for (int i = 0; i < 24; ++i) {
                float m = (lo + hi) / 2;
                (Clearance(f, a + d * m, b + d * m, r) <= 0 ? hi : lo) = m;
            }
            return hi;
        }
        prev = tt;
        if (tt == tmax) break;
    }
    return -1;
}

TEST(ShapeCastTest, CastsMeetTheShapeWhereTheMovedCapsuleFirstTouchesIt) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1, 1), pos(0.2f, 1);
    // A small tilted floor of two triangles, for the mesh case.
    CollisionMesh quad;
    quad.vertices = {{-2, 0, -2}, {2, 0, -2}, {2, 0.5f, 2}, {-2, 0.5f, 2}};
    quad.triangles = {0, 2, 1, 0, 3, 2};
    auto mesh = MeshShapeData::Make(quad);
    int hits = 0, touching = 0;
    for (int i = 0; i < 600; ++i) {
        // Drawn in a braced list, whose order is fixed (call arguments have none across compilers).
        const Quat rot = Quat::Euler(Vec3{u(rng), u(rng), u(rng)} * 180.0f);
        ShapeFrame f = Placed(static_cast<ColliderShape>(i % 4), {u(rng), u(rng), u(rng)}, rot);
        f.half = {pos(rng), pos(rng), pos(rng)};
        f.radius = 0.5f * pos(rng);
        f.segHalf = pos(rng);
        f.axis = i % 3;
        if (f.kind == ColliderShape::Mesh) f.mesh = mesh.get();
        // A sphere every third case, else a capsule of random length and direction.
        const Vec3 a = Vec3{u(rng), u(rng), u(rng)}.Normalized() * 3.0f;
        const Vec3 b = i % 3 == 0 ? a : a + Vec3{u(rng), u(rng), u(rng)} * 1.5f;
        const float r = 0.1f + 0.4f * pos(rng);
        const Vec3 d = ((f.pos - a) + Vec3{u(rng), u(rng), u(rng)} * 1.5f).Normalized();
        const float tmax = 6;
        float t = -1;
        Vec3 n, point;
        const Result got = ShapeCasts::Capsule(f, a, b, r, d, tmax, t, n, point);
        const float start = Clearance(f, a, b, r);
        SCOPED_TRACE("case " + std::to_string(i) + " kind " + std::to_string(i % 4));
        EXPECT_EQ(ShapeCasts::Overlap(f, a, b, r), start <= 0) << start;
        if (std::fabs(start) < 2e-3f) continue;  // a graze at the start: either answer is right
        if (start <= 0) {
            EXPECT_EQ(got, Result::Touching);
            ++touching;
            continue;
        }
        const float want = FirstTouch(f, a, b, r, d, tmax);
        if (got == Result::Hit) {
            ++hits;
            // Just touching there: the reference may step over a graze, never over a real contact.
            EXPECT_NEAR(Clearance(f, a + d * t, b + d * t, r), 0.0f, 3e-3f) << t << " want " << want;
            if (want >= 0) { EXPECT_LE(t, want + 2e-3f); }
            // The contact lies on the shape, at the radius from the moved axis, the normal against the move.
            EXPECT_LT(Vec3::Distance(ShapeQueries::ClosestPoint(f, point), point), 3e-3f);
            const Vec3 onAxis = ShapeTests::ClosestOnSegment(point, a + d * t, b + d * t);
            EXPECT_NEAR(Vec3::Distance(onAxis, point), r, 3e-3f);
            EXPECT_NEAR(n.Magnitude(), 1.0f, 1e-3f);
            EXPECT_GT(Vec3::Dot(n, (onAxis - point).Normalized()), 0.99f);
        } else {
            EXPECT_EQ(got, Result::Miss);
            if (want >= 0) {  // only a graze may be missed
                EXPECT_GT(Clearance(f, a + d * want, b + d * want, r), -3e-3f) << want;
            }
        }
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(touching, 10) << hits;
}

TEST(ShapeCastTest, KnownContactsOnFacesEdgesAndSides) {
    const ShapeFrame box = [] {
        ShapeFrame f = Placed(ColliderShape::Box, {}, Quat::Identity());
        f.half = {1, 1, 1};
        return f;
    }();
    ShapeFrame bar = Placed(ColliderShape::Capsule, {}, Quat::Identity());
    bar.axis = 0;
    bar.segHalf = 2;
    bar.radius = 0.5f;
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* what;
        const ShapeFrame& f;
        Vec3 a, b, d;
        float t;
        Vec3 n;
    } cases[] = {
        {"sphere onto a face", box, {-5, 0, 0}, {-5, 0, 0}, {1, 0, 0}, 3.5f, {-1, 0, 0}},
        {"sphere onto an edge", box, {-5, 0, -5}, {-5, 0, -5}, {s, 0, s}, (4 - 0.5f * s) / s, {-s, 0, -s}},
        {"capsule longer than the box onto its top", box, {0, 3, -3}, {0, 3, 3}, {0, -1, 0}, 1.5f, {0, 1, 0}},
        {"capsule across a bar", bar, {0, 3, -2}, {0, 3, 2}, {0, -1, 0}, 2.0f, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        float t;
        Vec3 n, p;
        ASSERT_EQ(ShapeCasts::Capsule(c.f, c.a, c.b, 0.5f, c.d, 10, t, n, p), Result::Hit) << c.what;
        EXPECT_NEAR(t, c.t, 1e-4f) << c.what;
        EXPECT_NEAR(Vec3::Distance(n, c.n), 0.0f, 1e-4f) << c.what;
    }
    float t;
    Vec3 n, p;
    EXPECT_EQ(ShapeCasts::Capsule(box, {0, 1.2f, -3}, {0, 1.2f, 3}, 0.5f, {1, 0, 0}, 10, t, n, p),
              Result::Touching);
    EXPECT_EQ(ShapeCasts::Capsule(box, {-5, 3, 0}, {-5, 4, 0}, 0.5f, {1, 0, 0}, 10, t, n, p), Result::Miss);
    EXPECT_EQ(ShapeCasts::Capsule(box, {-5, 0, 0}, {-5, 0, 0}, 0.5f, {1, 0, 0}, 3, t, n, p), Result::Miss);
}

}  // namespace
}  // namespace hp::test
