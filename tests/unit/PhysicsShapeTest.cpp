// Exact shape tests against a slow reference: marching along the ray until the point is inside.
#include <gtest/gtest.h>

#include <random>

#include "host/physics/PrimitiveMeshes.h"
#include "host/physics/ShapeTests.h"
#include "platform/Physics.h"

namespace hp::test {
namespace {

// One test shape centred on the origin, its kind choosing which of the other fields count. Inside
// is the slow reference that March steps along; Ray hands the same shape to the exact test, so
// both sides work from one description.
struct Shape {
    int kind;  // 0 box, 1 sphere, 2 capsule
    Vec3 half;
    // For a capsule, seg is half the length of the middle segment, without the caps: a radius of
    // 0.5 and a seg of 1 reach 1.5 from the centre along the axis.
    float r = 0, seg = 0;
    int axis = 1;
    bool Inside(Vec3 p) const {
        if (kind == 0)
            return std::fabs(p.x) <= half.x && std::fabs(p.y) <= half.y && std::fabs(p.z) <= half.z;
        if (kind == 1) return p.SqrMagnitude() <= r * r;
        // A capsule is the set of points within r of its middle segment. With seg 0 both ends fall
        // on the origin and the test becomes the sphere's.
        Vec3 ax = ShapeTests::AxisVector(axis);
        Vec3 c = ShapeTests::ClosestOnSegment(p, ax * -seg, ax * seg);
        return (p - c).SqrMagnitude() <= r * r;
    }
    // The callers read t and n only after a true result.
    bool Ray(Vec3 o, Vec3 d, float tmax, float& t, Vec3& n) const {
        if (kind == 0) return ShapeTests::RayBox(o, d, tmax, half, t, n);
        if (kind == 1) return ShapeTests::RaySphere(o, d, tmax, r, t, n);
        return ShapeTests::RayCapsule(o, d, tmax, axis, seg, r, t, n);
    }
};

// First t where the ray is inside, to `step`; -1 when it never is.
float March(const Shape& s, Vec3 o, Vec3 d, float tmax, float step) {
    // Stepping finds an entry up to one step late, and can pass over a chord shorter than a step.
    for (float t = 0; t <= tmax; t += step)
        if (s.Inside(o + d * t)) return t;
    // Steps begin at 0, so a negative value cannot be mistaken for an entry.
    return -1;
}

TEST(PhysicsShapeTest, AnalyticRaysAgreeWithMarchingForBoxesSpheresAndCapsules) {
    // A fixed seed, so that a failing ray number can be met again on the next run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    // The capsules take a different axis each, so a mix-up of axes in the ray test shows.
    const Shape shapes[] = {
        {0, {1.0f, 0.5f, 2.0f}}, {1, {}, 0.8f},          {2, {}, 0.5f, 1.0f, 0},
        {2, {}, 0.4f, 0.7f, 1},  {2, {}, 0.6f, 0.0f, 2},  // a capsule with no middle is a sphere
    };
    int hits = 0, misses = 0;
    for (const Shape& s : shapes) {
        for (int i = 0; i < 400; ++i) {
            Vec3 o{u(rng) * 4, u(rng) * 4, u(rng) * 4};
            // The march would report 0 here, while the exact tests count a ray from inside as a
            // miss.
            if (s.Inside(o)) continue;
            // Aim near the shape so about half the rays hit.
            Vec3 target{u(rng) * 1.5f, u(rng) * 1.5f, u(rng) * 1.5f};
            Vec3 d = (target - o).Normalized();
            float t;
            Vec3 n;
            bool hit = s.Ray(o, d, 20.0f, t, n);
            // A reach of 20 cuts no hit off: origins lie at most about 6.9 from the centre, and
            // the farthest corner of any shape about 2.3.
            float ref = March(s, o, d, 20.0f, 0.0005f);
            // Grazing rays may touch the surface between two march samples.
            if (hit != (ref >= 0)) {
                // Only one kind of disagreement is allowed, an exact hit that the march stepped
                // over. The reverse means a shape was missed.
                ASSERT_TRUE(hit) << "kind " << s.kind << " ray " << i << " missed a shape the march entered";
                Vec3 p = o + d * t;
                // A real graze has the inside just behind the hit, either further along the ray or
                // straight in against the normal.
                EXPECT_TRUE(s.Inside(p + d * 1e-3f) || s.Inside(p - n * 1e-3f)) << "kind " << s.kind;
                continue;
            }
            if (!hit) {
                ++misses;
                continue;
            }
            ++hits;
            // Four march steps of slack: one for the late entry, the rest for rounding in the
            // summed t.
            EXPECT_NEAR(t, ref, 2e-3f) << "kind " << s.kind << " ray " << i;
            Vec3 p = o + d * t;
            EXPECT_NEAR(n.Magnitude(), 1.0f, 1e-4f);
            // The small allowance is for rays almost parallel to the surface, where rounding can
            // tip the product over 0.
            EXPECT_LE(Vec3::Dot(n, d), 1e-5f) << "normal must face the ray";
            EXPECT_FALSE(s.Inside(p + n * 1e-3f)) << "normal must point out of kind " << s.kind;
        }
    }
    // Keeps the loop from passing with next to nothing compared: both outcomes must be common
    // among the 2000 rays, less those that start inside or graze.
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
}

TEST(PhysicsShapeTest, RaysStartingInsideOrPointingAwayOrTooShortMiss) {
    float t;
    Vec3 n;
    const Vec3 h{1, 1, 1};
    EXPECT_FALSE(ShapeTests::RayBox({0, 0, 0}, {1, 0, 0}, 10, h, t, n));      // inside
    EXPECT_FALSE(ShapeTests::RayBox({-3, 0, 0}, {-1, 0, 0}, 10, h, t, n));    // away
    // The near face is at x = -1, so the distance from -3 is 2: a reach of 1.99 stops short and
    // 2.01 gets there.
    EXPECT_FALSE(ShapeTests::RayBox({-3, 0, 0}, {1, 0, 0}, 1.99f, h, t, n));  // short
    ASSERT_TRUE(ShapeTests::RayBox({-3, 0, 0}, {1, 0, 0}, 2.01f, h, t, n));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_EQ(n, (Vec3{-1, 0, 0}));
    // Parallel to a face and outside the slab.
    EXPECT_FALSE(ShapeTests::RayBox({-3, 1.5f, 0}, {1, 0, 0}, 10, h, t, n));
    EXPECT_FALSE(ShapeTests::RaySphere({0, 0.5f, 0}, {0, 1, 0}, 10, 1, t, n));
    // The segment ends at y = 1, so a start at 1.2 is 0.2 from it, within the radius of 0.5 and
    // hence inside the cap.
    EXPECT_FALSE(ShapeTests::RayCapsule({0, 1.2f, 0}, {1, 0, 0}, 10, 1, 1.0f, 0.5f, t, n));
    ASSERT_TRUE(ShapeTests::RayCapsule({0, 3, 0}, {0, -1, 0}, 10, 1, 1.0f, 0.5f, t, n));
    EXPECT_FLOAT_EQ(t, 1.5f);  // the top cap
}

// Each of these solids lies around the origin, so a triangle faces outward when its winding normal
// points the same way as its middle seen from there. The strict comparison also turns down
// triangles without area.
TEST(PhysicsShapeTest, PrimitiveMeshesFaceOutward) {
    for (const char* name : {"cube", "sphere", "capsule", "cylinder"}) {
        CollisionMesh m;
        ASSERT_TRUE(PrimitiveMeshes::Make(name, m)) << name;
        ASSERT_FALSE(m.triangles.empty());
        for (size_t i = 0; i < m.triangles.size(); i += 3) {
            Vec3 a = m.vertices[m.triangles[i]], b = m.vertices[m.triangles[i + 1]],
                 c = m.vertices[m.triangles[i + 2]];
            Vec3 n = Vec3::Cross(b - a, c - a);
            Vec3 mid = (a + b + c) / 3.0f;
            EXPECT_GT(Vec3::Dot(n, mid), 0.0f) << name << " triangle " << i / 3 << " faces inward";
        }
    }
    CollisionMesh plane;
    ASSERT_TRUE(PrimitiveMeshes::Make("plane", plane));
    Vec3 a = plane.vertices[plane.triangles[0]], b = plane.vertices[plane.triangles[1]],
         c = plane.vertices[plane.triangles[2]];
    // A plane has no inside to face away from; its first triangle must face up instead.
    EXPECT_GT(Vec3::Cross(b - a, c - a).y, 0.0f);
    CollisionMesh none;
    EXPECT_FALSE(PrimitiveMeshes::Make("teapot", none));
}

TEST(PhysicsShapeTest, LayerNamesAndMasks) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(Layers::NameToLayer("Shootable"), Layers::Shootable);
    EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1);
    EXPECT_EQ(Layers::LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(Layers::LayerToName(40), "");
    // A mask has one bit per layer, so several names are joined by or.
    EXPECT_EQ(LayerMask::GetMask("Default", "Shootable").value, (1u << 0) | (1u << Layers::Shootable));
    // An unknown name adds no bit; its -1 must not reach the shift.
    EXPECT_EQ(LayerMask::GetMask("Nope").value, 0u);
    EXPECT_FALSE(LayerMask(Physics::DefaultRaycastLayers).Contains(Layers::IgnoreRaycast));
    EXPECT_TRUE(LayerMask(Physics::DefaultRaycastLayers).Contains(Layers::Shootable));
    // Takes both the number 20 and the name, which the next two refusals rely on.
    EXPECT_TRUE(Layers::Define(20, "Props"));
    EXPECT_FALSE(Layers::Define(20, "Other"));  // taken
    EXPECT_FALSE(Layers::Define(21, "Props"));  // name in use
    EXPECT_FALSE(Layers::Define(0, "Ground"));  // built in
    EXPECT_EQ(Layers::NameToLayer("Props"), 20);
}

TEST(PhysicsShapeTest, SceneFilesGiveMasksAsNumbersNamesOrLists) {
    auto read = [](FieldValue v, LayerMask& m) {
        FieldError e;
        return FieldCodec<LayerMask>::Read(v, m, e);
    };
    LayerMask m;
    FieldValue num;
    num.kind = FieldValue::Kind::Number;
    num.integral = true;
    num.number = 5;
    ASSERT_TRUE(read(num, m));
    // The number is the mask itself and not a layer: 5 is layers 0 and 2.
    EXPECT_EQ(m.value, 5u);
    FieldValue name;
    name.kind = FieldValue::Kind::String;
    name.text = "Shootable";
    ASSERT_TRUE(read(name, m));
    EXPECT_EQ(m.value, 1u << Layers::Shootable);
    FieldValue list;
    list.kind = FieldValue::Kind::Array;
    list.items = {name, name};
    // The list holds copies, so this leaves name as it was.
    list.items[0].text = "Default";
    ASSERT_TRUE(read(list, m));
    EXPECT_EQ(m.value, 1u | (1u << Layers::Shootable));
    list.items[1].text = "Nowhere";
    FieldError e;
    EXPECT_FALSE(FieldCodec<LayerMask>::Read(list, m, e));
    // The path names the item that failed, counted from 0.
    EXPECT_EQ(e.subPath, "/1");
}

}  // namespace
}  // namespace hp::test
