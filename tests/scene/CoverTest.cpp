// Cover geometry as fighters use it: directions, heights, ends, corners, the face and neighbours.
#include <gtest/gtest.h>

#include "platform/Cover.h"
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

}  // namespace
}  // namespace hp::test
