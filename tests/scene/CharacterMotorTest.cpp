// The character motor in a physics world: walls, cover (low and tall), corners, climbing.
#include <gtest/gtest.h>

#include "platform/CharacterMotor.h"
#include "platform/Cover.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {
namespace {

// A floor, the player at the origin facing +z, and whatever `extra` adds.
std::string Arena(const std::string& extra, const std::string& motorFields = "") {
    return R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
        {"name": "Player", "tag": "Player", "components": [{"type": "CharacterMotor")" +
           motorFields + R"(}]})" + extra + "]}";
}

// A box cover centred at `pos`, `w` wide (x), `h` high, 0.6 thick, its face towards −z.
std::string CoverAt(const std::string& name, Vec3 pos, float w, float h) {
    return R"(, {"name": ")" + name + R"(", "position": [)" + std::to_string(pos.x) + "," +
           std::to_string(pos.y + h / 2) + "," + std::to_string(pos.z) +
           R"(], "components": [{"type": "BoxCollider", "size": [)" + std::to_string(w) + "," +
           std::to_string(h) + R"(, 0.6]}, {"type": "Cover"}]})";
}

class CharacterMotorTest : public PhysicsSceneFixture {
protected:
    CharacterMotor& M() { return *Obj("/Player")->GetComponent<CharacterMotor>(); }
    // Holds a movement input for `seconds` (the motor clears it after every step).
    void Walk(Vec3 dir, float seconds, float magnitude = 0.5f) {
        int frames = static_cast<int>(seconds * 60 + 0.5f);
        for (int i = 0; i < frames; ++i) {
            M().InputMovement({dir, magnitude});
            Step();
        }
    }
};

TEST_F(CharacterMotorTest, StandsOnTheFloorAndStopsAtAWall) {
    Load(Arena(R"(, {"name": "Wall", "position": [0, 1.5, 3.25], "components": [
        {"type": "BoxCollider", "size": [6, 3, 0.5]}]})"));
    Step(10);
    EXPECT_TRUE(M().IsGrounded());
    EXPECT_NEAR(M().Position().y, 0.0f, 0.02f);
    Walk({0, 0, 1}, 4, 1);  // running would take it 20 units
    EXPECT_NEAR(M().Position().z, 3.0f - M().Radius, 0.05f);
    EXPECT_NEAR(M().Position().y, 0.0f, 0.02f);
    EXPECT_FALSE(M().IsInCover());  // a wall without a cover is only a wall
    // Pushing diagonally slides along the wall without passing it.
    Walk(Vec3{1, 0, 1}.Normalized(), 1);
    EXPECT_GT(M().Position().x, 1.0f);
    EXPECT_LE(M().Position().z, 3.0f - M().Radius + 0.01f);
}

TEST_F(CharacterMotorTest, FallsOffALedgeAndClimbsASmallStep) {
    Load(Arena(R"(, {"name": "Step", "position": [0, 0.15, 2.5], "components": [
        {"type": "BoxCollider", "size": [4, 0.3, 2]}]})"));
    Walk({0, 0, 1}, 1.5);
    EXPECT_NEAR(M().Position().y, 0.3f, 0.03f);  // on top of the 0.3 step
    Walk({0, 0, 1}, 1.5);
    Step(30);
    EXPECT_NEAR(M().Position().y, 0.0f, 0.03f);  // down again past its far edge
}

TEST_F(CharacterMotorTest, TakesLowCoverCrouchesAimsOverItAndLeaves) {
    Load(Arena(CoverAt("Low", {0, 0, 2}, 4, 1) + R"(, {"name": "Gun", "components": [{"type": "Gun"}]})",
               R"(, "Weapons": [{"ref": "/Gun"}], "Weapon": 1)"));
    Walk({0, 0, 1}, 1.5);
    ASSERT_TRUE(M().IsInCover());
    EXPECT_EQ(M().CurrentCover(), Obj("/Low")->GetComponent<Cover>());
    EXPECT_TRUE(M().IsInLowCover());
    EXPECT_TRUE(M().IsCrouching());
    EXPECT_FLOAT_EQ(M().CurrentHeight(), M().CrouchHeight);
    EXPECT_NEAR(M().Position().z, 1.7f - M().Radius, 0.05f);  // body at the face

    // Along the face; the pivot follows on the face.
    Walk({-1, 0, 0}, 0.5);
    EXPECT_TRUE(M().IsInCover());
    EXPECT_TRUE(M().IsStandingLeft());
    EXPECT_LT(M().Position().x, -0.4f);
    EXPECT_NEAR(M().CameraPivotPosition().z, 1.7f - M().Radius, 0.05f);

    // Aiming rises over it.
    M().SetLookTarget({0, 1, 20});
    M().InputAim();
    Step();
    EXPECT_FALSE(M().IsCrouching());
    EXPECT_FLOAT_EQ(M().CurrentHeight(), M().StandingHeight);
    EXPECT_TRUE(M().IsAiming());
    EXPECT_TRUE(M().WantsToAim());
    EXPECT_FALSE(M().IsAimingBackFromCover());
    M().Weapon = 0;  // without a gun there is nothing to aim
    M().InputAim();
    Step();
    EXPECT_FALSE(M().IsAiming());
    EXPECT_TRUE(M().WantsToAim());
    EXPECT_TRUE(M().IsCrouching());

    Walk({0, 0, -1}, 0.5);
    EXPECT_FALSE(M().IsInCover());
    EXPECT_FALSE(M().IsCrouching());
}

TEST_F(CharacterMotorTest, TallCoverCornersAndPeeking) {
    Load(Arena(CoverAt("Tall", {0, 0, 2}, 3, 2.5f) + R"(,
        {"name": "Gun", "components": [{"type": "Gun"}]})",
               R"(, "Weapons": [{"ref": "/Gun"}], "Weapon": 1, "EquipTime": 0)"));
    Walk({0, 0, 1}, 1.5);
    ASSERT_TRUE(M().IsInTallCover());
    EXPECT_FALSE(M().IsCrouching());
    EXPECT_FALSE(M().IsNearLeftCorner());
    EXPECT_FALSE(M().IsNearRightCorner());

    // Facing the wall, aiming goes nowhere.
    M().SetLookTarget({0, 1, 20});
    M().InputAim();
    Step();
    EXPECT_FALSE(M().IsAiming());
    EXPECT_FALSE(M().IsAimingAroundCorner());

    Walk({1, 0, 0}, 1.5);
    EXPECT_TRUE(M().IsInCover());
    EXPECT_TRUE(M().IsNearRightCorner());
    EXPECT_TRUE(M().CanPeekRight());
    EXPECT_FALSE(M().CanPeekLeft());
    EXPECT_FALSE(M().IsStandingLeft());
    EXPECT_LE(M().Position().x, 1.5f + 1e-3f);  // held at the end

    for (int i = 0; i < 20; ++i) {
        M().SetLookTarget({3, 1, 20});
        M().InputAim();
        Step();
    }
    EXPECT_TRUE(M().IsAimingAroundCorner());
    EXPECT_TRUE(M().IsAiming());
    EXPECT_GT(M().Position().x, 1.5f + M().Radius);         // stepped out past the corner
    EXPECT_NEAR(M().CameraPivotPosition().x, 1.5f, 1e-3f);  // the pivot stays on the face
    Step(5);
    EXPECT_FALSE(M().IsAimingAroundCorner());
    EXPECT_LE(M().Position().x, 1.5f + 1e-3f);  // back behind the wall

    // Facing away from the wall is aiming back.
    M().SetLookTarget({0, 1, -20});
    M().InputAim();
    Step();
    EXPECT_TRUE(M().IsAimingBackFromCover());
    EXPECT_TRUE(M().IsAimingBackOverTallCover());
}

TEST_F(CharacterMotorTest, AdjoiningCoversPassTheCharacterOnAndHideTheirCorner) {
    Load(Arena(CoverAt("A", {-1.5f, 0, 2}, 3, 2.5f) + CoverAt("B", {1.5f, 0, 2}, 3, 2.5f)));
    auto* a = Obj("/A")->GetComponent<Cover>();
    auto* b = Obj("/B")->GetComponent<Cover>();
    EXPECT_EQ(a->RightAdjacent(), b);
    EXPECT_EQ(b->LeftAdjacent(), a);
    EXPECT_EQ(a->LeftAdjacent(), nullptr);
    Walk(Vec3{-0.3f, 0, 1}.Normalized(), 1.5);
    ASSERT_EQ(M().CurrentCover(), a);
    EXPECT_EQ(M().RightAdjacentCover(), b);
    Walk({1, 0, 0}, 1.5);
    EXPECT_EQ(M().CurrentCover(), b);
    Walk({-1, 0, 0}, 0.6);  // near the joint: no corner there
    EXPECT_FALSE(M().IsNearLeftCorner());
    EXPECT_FALSE(M().IsNearRightCorner());
}

TEST_F(CharacterMotorTest, ClimbsOverLowCoverWhenPushedOn) {
    Load(Arena(CoverAt("Low", {0, 0, 2}, 4, 1)));
    Walk({0, 0, 1}, 1.0);
    ASSERT_TRUE(M().IsInLowCover());
    Step();  // let go
    EXPECT_TRUE(M().IsInLowCover());
    M().InputMovement({{0, 0, 1}, 1});
    Step();
    EXPECT_TRUE(M().IsClimbing());
    Step(60);
    EXPECT_FALSE(M().IsClimbing());
    EXPECT_FALSE(M().IsInCover());
    EXPECT_GT(M().Position().z, 2.3f + M().Radius);
    EXPECT_NEAR(M().Position().y, 0.0f, 0.05f);
}

TEST_F(CharacterMotorTest, CoverHigherThanTheThresholdIsTall) {
    struct Case {
        float height;
        bool tall;
    };
    const Case cases[] = {{1.0f, false}, {1.5f, false}, {1.6f, true}, {2.5f, true}};  // threshold 1.5
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Load(Arena(CoverAt("Cover", {0, 0, 2}, 4, c.height)));
        Walk({0, 0, 1}, 1.5);
        ASSERT_TRUE(M().IsInCover());
        EXPECT_EQ(M().IsInTallCover(), c.tall);
        EXPECT_EQ(M().IsInLowCover(), !c.tall);
        EXPECT_EQ(M().IsCrouching(), !c.tall);  // low cover hides a crouching body
    }
}

TEST_F(CharacterMotorTest, StaysCrouchedUnderABeamUntilThereIsRoom) {
    Load(Arena(R"(, {"name": "Beam", "position": [0, 1.45, 3], "components": [
        {"type": "BoxCollider", "size": [4, 0.3, 1]}]})"));
    for (int i = 0; i < 300; ++i) {
        M().InputCrouch();
        M().InputMovement({{0, 0, 1}, 0.5f});
        Step();
        if (M().Position().z >= 3) break;
    }
    ASSERT_NEAR(M().Position().z, 3, 0.1f);  // crouched, it passes under
    Step();                                  // let go of crouch under the beam
    EXPECT_TRUE(M().IsCrouching());
    EXPECT_FLOAT_EQ(M().CurrentHeight(), M().CrouchHeight);
    Walk({0, 0, 1}, 1);
    EXPECT_GT(M().Position().z, 3.9f);
    EXPECT_FALSE(M().IsCrouching());
}

TEST_F(CharacterMotorTest, CoverFrontSectorOpensTowardsTheWallsMiddle) {
    Load(Arena(CoverAt("Tall", {0, 0, 2}, 3, 2.5f)));
    EXPECT_FALSE(M().IsInCoverFront(0, 90, 10));  // no cover, no front
    Walk({0, 0, 1}, 1.5);
    Walk({-1, 0, 0}, 1.5);
    ASSERT_TRUE(M().IsInTallCover());
    ASSERT_TRUE(M().IsStandingLeft());
    struct Case {
        float angle;
        bool left, right;  // standing at the left end, at the right end
    };
    // Facing 90 degrees towards the middle, 10 towards the open side; the cover faces yaw 0.
    const Case cases[] = {{0, true, true},    {45, true, false},   {89, true, false},
                          {95, false, false}, {-5, true, true},    {-15, false, true},
                          {-89, false, true}, {180, false, false}, {360, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(M().IsInCoverFront(c.angle, 90, 10), c.left);
    }
    Walk({1, 0, 0}, 3);
    ASSERT_FALSE(M().IsStandingLeft());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(M().IsInCoverFront(c.angle, 90, 10), c.right);
    }
}

TEST_F(CharacterMotorTest, WalkingToTheCornerPointOfATallCoverCountsAsNearThatCorner) {
    // As a fighter goes to its tall cover: to the nearer end, the trigger distance inward, at
    // full pace and at half pace over the last unit.
    Load(Arena(CoverAt("Tall", {0, 0, 2}, 3, 2.5f)));
    Obj("/Player")->SetPosition({0.3f, 0, -2});
    Step();
    int side = 0;
    Vec3 goal = Obj("/Tall")->GetComponent<Cover>()->NearestCorner(
        M().Position(), M().CoverSettings.CornerAimTriggerDistance, side);
    ASSERT_EQ(side, 1);
    for (int i = 0; i < 300; ++i) {
        Vec3 d = goal - M().Position();
        d.y = 0;
        if (d.SqrMagnitude() > 1)
            M().InputMovement({d.Normalized(), 1});
        else if (d.SqrMagnitude() > 0.0025f)
            M().InputMovement({d.Normalized(), 0.5f});
        Step();
    }
    ASSERT_TRUE(M().IsInTallCover());
    EXPECT_TRUE(M().IsNearRightCorner());
    EXPECT_TRUE(M().CanPeekRight());
    EXPECT_FALSE(M().IsNearLeftCorner());
}

}  // namespace
}  // namespace hp::test
