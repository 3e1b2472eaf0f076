// Cover geometry as fighters use it: directions, heights, ends, corners, the face and neighbours.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "platform/Cover.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "support/MathExpect.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {
namespace {

class CoverTest : public PhysicsSceneFixture {
protected:
    Cover& C(std::string_view path) { return *Obj(path)->GetComponent<Cover>(); }
};

// A wall 4 wide, 2 high and 0.5 thick, turned to face +x: its face (the side characters stand
// on) is the plane x = 9.75, its left end towards +z, its right end towards −z.
constexpr const char* kTurnedWall = R"({"objects": [
    {"name": "Wall", "position": [10, 1.5, 0], "rotation": [0, 90, 0], "components": [
        {"type": "BoxCollider", "size": [4, 2, 0.5]}, {"type": "Cover"}]}]})";

TEST_F(CoverTest, DirectionsHeightsAndEnds) {
    Load(kTurnedWall);
    Cover& c = C("/Wall");
    ExpectNear(c.Forward(), {1, 0, 0});
    ExpectNear(c.Right(), {0, 0, -1});
    ExpectNear(c.Left(), {0, 0, 1});
    EXPECT_NEAR(c.Yaw(), 90, 1e-3f);
    EXPECT_NEAR(c.Top(), 2.5f, 1e-4f);
    EXPECT_NEAR(c.Bottom(), 0.5f, 1e-4f);
    EXPECT_TRUE(c.IsTall(1.5f));
    EXPECT_FALSE(c.IsTall(2.0f));  // exactly the threshold is not tall
    // The ends of the face, moved outward by the offset, at the height asked for.
    ExpectNear(c.LeftCorner(0.3f, 0.25f), {9.75f, 0.3f, 2.25f});
    ExpectNear(c.RightCorner(0, 0.25f), {9.75f, 0, -2.25f});
    ExpectNear(c.RightCorner(1, -0.6f), {9.75f, 1, -1.4f});
}

TEST_F(CoverTest, NearerCornerClosestPointAndInFront) {
    Load(kTurnedWall);
    Cover& c = C("/Wall");
    struct Corner {
        Vec3 point;
        float r;
        Vec3 expected;
        int side;
    };
    const Corner corners[] = {
        {{8, 1, 1.5f}, 0.6f, {9.75f, 0, 1.4f}, -1},  // inward by r, at height 0
        {{8, 1, -0.1f}, 0.6f, {9.75f, 0, -1.4f}, 1},
        {{8, 1, 0}, 0.6f, {9.75f, 0, -1.4f}, 1},     // a tie goes right
        {{8, 1, 3}, -0.25f, {9.75f, 0, 2.25f}, -1},  // outward for a negative r
    };
    for (const Corner& k : corners) {
        SCOPED_TRACE(k.point.z);
        int side = 0;
        ExpectNear(c.NearestCorner(k.point, k.r, side), k.expected);
        EXPECT_EQ(side, k.side);
    }
    // On the face, kept from the ends and out in front, at the point's height.
    ExpectNear(c.ClosestPointTo({8, 0.5f, 0.7f}, 0.5f, 0.3f), {9.45f, 0.5f, 0.7f});
    ExpectNear(c.ClosestPointTo({8, 0.5f, 5}, 0.5f, 0.3f), {9.45f, 0.5f, 1.5f});
    ExpectNear(c.ClosestPointTo({8, 0.5f, -5}, 0.5f, 0), {9.75f, 0.5f, -1.5f});
    EXPECT_TRUE(c.IsInFront({8, 0, 1.99f}));
    EXPECT_FALSE(c.IsInFront({8, 0, 2.01f}));
    EXPECT_FALSE(c.IsInFront({8, 0, -2.2f}));
    EXPECT_NEAR(c.DistanceFromFace({8, 0, 0}), 1.75f, 1e-4f);
}

TEST_F(CoverTest, CoversWhoseEndsMeetAreNeighboursAndPartWhenOneGoes) {
    // Two walls in a row and a third round the corner, too far from the second's end.
    Load(R"({"objects": [
        {"name": "A", "position": [-2, 1, 0], "components": [{"type": "BoxCollider", "size": [4, 2, 0.5]}, {"type": "Cover"}]},
        {"name": "B", "position": [2.2, 1, 0], "components": [{"type": "BoxCollider", "size": [4, 2, 0.5]}, {"type": "Cover"}]},
        {"name": "D", "position": [5, 1, 3], "rotation": [0, -90, 0], "components": [{"type": "BoxCollider", "size": [4, 2, 0.5]}, {"type": "Cover"}]}
    ]})");
    EXPECT_EQ(C("/A").RightAdjacent(), &C("/B"));
    EXPECT_EQ(C("/B").LeftAdjacent(), &C("/A"));
    EXPECT_EQ(C("/A").LeftAdjacent(), nullptr);
    EXPECT_EQ(C("/B").RightAdjacent(), nullptr);
    EXPECT_EQ(C("/D").LeftAdjacent(), nullptr);
    EXPECT_EQ(C("/D").RightAdjacent(), nullptr);
    Obj("/B")->SetActive(false);
    EXPECT_EQ(C("/A").RightAdjacent(), nullptr);
}

// A search among the covers' colliders must find exactly what a sphere over every collider finds
// once the others are left out, in the same order, as covers and colliders come, go and move.
TEST_F(CoverTest, SearchAmongCoversFindsWhatTheWholeSphereFinds) {
    std::string objs;
    for (int i = 0; i < 24; ++i) {
        const int x = (i % 6) * 3 - 8, z = (i / 6) * 3 - 5;
        std::string comps = R"({"type": "BoxCollider", "size": [2, 1.5, 0.5]})";
        if (i % 3 != 2) comps += R"(, {"type": "Cover"})";  // every third a plain box
        if (i == 4) comps += R"(, {"type": "SphereCollider", "radius": 0.8, "isTrigger": true})";
        if (i == 7) comps += R"(, {"type": "Cover"})";  // two covers on one object
        if (!objs.empty()) objs += ",";
        objs += R"({"name": "O)" + std::to_string(i) + R"(", "position": [)" + std::to_string(x) +
                ", 0.75, " + std::to_string(z) + R"(], "rotation": [0, )" + std::to_string(i * 17) +
                R"(, 0], "components": [)" + comps +
                R"(], "children": [{"name": "Part", "position": [0, 1, 0], "components": [
                    {"type": "SphereCollider", "radius": 0.4}]}]})";
    }
    Load(R"({"objects": [)" + objs + "]}");

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(-12, 12), radius(0.5f, 7);
    std::array<Collider*, 256> all{}, among{};
    auto compare = [&](const char* when, LayerMask mask, QueryTriggerInteraction triggers) {
        SCOPED_TRACE(when);
        for (int k = 0; k < 200; ++k) {
            const Vec3 c{at(rng), 0.5f, at(rng)};
            const float r = radius(rng);
            std::vector<Collider*> expected;
            const int n = Physics::OverlapSphereNonAlloc(c, r, all, mask, triggers);
            for (int i = 0; i < n; ++i)
                if (all[static_cast<size_t>(i)]->Object()->GetComponent<Cover>())
                    expected.push_back(all[static_cast<size_t>(i)]);
            const int m = Physics::OverlapSphereAmong(c, r, Cover::Colliders(), among, mask, triggers);
            ASSERT_EQ(std::vector<Collider*>(among.begin(), among.begin() + m), expected) << k;
        }
    };
    auto compareAll = [&](const char* when) {
        compare(when, Physics::AllLayers, QueryTriggerInteraction::UseGlobal);
        compare(when, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore);
    };
    compareAll("as loaded");
    // A cover made in play, on a plain box.
    Obj("/O2")->AddComponent<Cover>();
    compareAll("cover added");
    // A collider joins a cover's object.
    Obj("/O0")->AddComponent<SphereCollider>()->SetRadius(1.5f);
    compareAll("collider added");
    // Covers move (seen once the world has stepped), their objects go dark, one is destroyed.
    Obj("/O1")->SetPosition({30, 0.75f, 30});
    Obj("/O3")->SetPosition({-1, 0.75f, -1});
    Steps(1);
    compareAll("moved");
    Obj("/O6")->SetActive(false);
    Scene::Destroy(Obj("/O8")->GetComponent<Cover>());
    Scene::Destroy(Obj("/O9"));
    Step();
    compareAll("gone");
    Obj("/O10")->SetLayer(Layers::IgnoreRaycast);
    compareAll("layer changed");
}

}  // namespace
}  // namespace hp::test
