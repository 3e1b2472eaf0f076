// Enemy fighters noticing the player, reacting, and alerting each other; their aim and spread.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/Physics.h"
#include "platform/Scene.h"
#include "support/MathExpect.h"
#include "tests/scene/AIFighterTest.h"

namespace hp::test {
namespace {

using AIAwarenessTest = AIFighterTest;

Vec3 AtAngle(float distance, float degrees) {
    float a = degrees / kRad2Deg;
    return {distance * std::sin(a), 0, distance * std::cos(a)};
}

TEST_F(AIAwarenessTest, NoticesAnUprightEnemyCloseByInAnyDirectionAndOthersOnlyInTheViewCone) {
    struct Case {
        const char* what;
        Vec3 player;
        bool crouching;
        bool aware;
    };
    // The fighter stands at the origin facing +z; its cone is 160 degrees, 80 to each side.
    const Case cases[] = {
        {"upright 5 behind", {0, 0, -5}, false, true},
        {"crouching 5 behind", {0, 0, -5}, true, false},
        {"19 away at 81 degrees", AtAngle(19, 81), false, false},
        {"19 away at 79 degrees", AtAngle(19, 79), false, true},
        {"21 away straight ahead", {0, 0, 21}, false, false},
        {"crouching 5 ahead", {0, 0, 5}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Crouched far away first, then put in place.
        Load(Arena({30, 0, -30}, {Gunman("A", {0, 0, 0}, 0)}));
        for (int i = 0; i < 65; ++i) {
            if (c.crouching) PlayerMotor().InputCrouch();
            if (i == 5) Obj("/Player")->SetPosition(c.player);
            Step();
        }
        EXPECT_EQ(AI("/A").IsAware(), c.aware);
    }
}

TEST_F(AIAwarenessTest, TheSameSightAskedAgainSeesWhatChangedBetween) {
    // Neither moves, so every test below asks the very same ray.
    Load(Arena({0, 0, 10}, {Gunman("A", {0, 0, 0}, 0)}));
    Step();
    AIController& ai = AI("/A");
    SceneObject* player = Obj("/Player");
    EXPECT_TRUE(ai.isInSight(player, 20));
    EXPECT_TRUE(ai.isInSight(player, 20));
    SceneObject* wall = Scene::CreateObject("Wall");
    wall->SetPosition({0, 1.5f, 5});
    auto* box = wall->AddComponent<BoxCollider>();
    box->SetSize({4, 3, 0.5f});
    EXPECT_FALSE(ai.isInSight(player, 20)) << "a wall put up between";
    box->SetTrigger(true);
    EXPECT_TRUE(ai.isInSight(player, 20)) << "a trigger does not block";
    box->SetTrigger(false);
    EXPECT_FALSE(ai.isInSight(player, 20));
    box->SetEnabled(false);
    EXPECT_TRUE(ai.isInSight(player, 20)) << "the wall switched off";
}

TEST_F(AIAwarenessTest, NoticingByItselfHolstersForOneFrameAndTheReactionTimeRunsOutEvenUnseen) {
    Load(Arena({0, 0, -5}, {Gunman("A", {0, 0, 0}, 0)}));
    int frame = 0;
    while (Ai("notice", "/A").empty() && frame++ < 30) Step();
    ASSERT_EQ(Ai("notice", "/A").size(), 1u);
    EXPECT_FALSE(AI("/A").IsAware());
    EXPECT_EQ(Motor("/A").Weapon, 0);  // no weapon in the reaction frame
    Step();
    EXPECT_TRUE(AI("/A").IsAware());
    // WeaponToUse 2 with a single weapon asks for weapon 1.
    EXPECT_EQ(Motor("/A").Weapon, 1);

    // Noticed, then gone from sight at once: it fights when 0.3 s have run down. (A scene
    // loaded over another finds the characters when the registry is next due, within a second.)
    Load(Arena({0, 0, -5}, {Gunman("A", {0, 0, 0}, 0)}));
    ClearTrace();
    frame = 0;
    while (Ai("notice", "/A").empty() && frame++ < 90) Step();
    ASSERT_EQ(Ai("notice", "/A").size(), 1u);
    Obj("/Player")->SetPosition({30, 0, -30});
    int frames = 0;
    while (!AI("/A").IsAware() && frames < 60) {
        Step();
        ++frames;
    }
    EXPECT_GE(frames, 17);
    EXPECT_LE(frames, 20);
    EXPECT_EQ(Ai("aware", "/A").back()["how"], "reaction");
}

TEST_F(AIAwarenessTest, WeaponToUseZeroFightsWithNoWeapon) {
    Load(Arena({0, 0, -5}, {Gunman("A", {0, 0, 0}, 0, R"("Fighting": {"WeaponToUse": 0})")}));
    Step(30);
    EXPECT_TRUE(AI("/A").IsAware());
    EXPECT_EQ(Motor("/A").Weapon, 0);
}

TEST_F(AIAwarenessTest, AHitAlertsFriendsWithinTheCommunicationDistanceOnly) {
    // The player is far out of sight. B is 11 from A, C 13; both face away from A. D is 10 from B
    // and 21 from A: only B's awareness reaches it, through the friend step.
    Load(Arena({0, 0, -35}, {Gunman("A", {0, 0, 0}, 0), Gunman("B", {-11, 0, 0}, -90),
                             Gunman("C", {13, 0, 0}, 90), Gunman("D", {-21, 0, 0}, -90)}));
    Step(5);
    for (const char* f : {"/A", "/B", "/C", "/D"}) EXPECT_FALSE(AI(f).IsAware()) << f;
    Obj("/A")->SendMessage("OnHit");
    EXPECT_TRUE(AI("/A").IsAware());
    EXPECT_TRUE(AI("/B").IsAware());
    EXPECT_FALSE(AI("/C").IsAware());
    EXPECT_FALSE(AI("/D").IsAware());
    EXPECT_EQ(Ai("aware", "/B").at(0)["how"], "alarm");
    EXPECT_EQ(Ai("aware", "/B").at(0)["from"], "/A");
    Step();
    // Alerted ones fight at once, without the reaction frame.
    EXPECT_NE(AI("/B").State(), AIState::none);
    EXPECT_TRUE(AI("/D").IsAware());
    EXPECT_EQ(Ai("aware", "/D").at(0)["how"], "friend");
    EXPECT_EQ(Ai("aware", "/D").at(0)["from"], "/B");
    // A friend 12 or more away is never alerted: its sight of friends reaches 6.
    Step(120);
    EXPECT_FALSE(AI("/C").IsAware());
    EXPECT_TRUE(Ai("notice", "/B").empty());
}

TEST_F(AIAwarenessTest, AimsHigherAtAnUprightEnemyAndAtOneWhoseCoverFacesTheFighter) {
    const float h = 2.0f;  // the player's standing height
    struct Case {
        const char* what;
        std::string cover;
        Vec3 walk;  // the player walks into its cover this way
        bool crouching;
        float height;
    };
    const Case cases[] = {
        {"upright in the open", "", {}, false, 0.64f * h},
        {"crouching in the open", "", {}, true, 0.24f * h},
        {"behind a cover that faces the fighter",
         CoverBox("Low", {0, 0, 1}, 3, 1),
         {0, 0, 1},
         false,
         0.64f * h},
        {"behind a cover that faces away",
         CoverBox("Low", {0, 0, -1}, 3, 1, 180),
         {0, 0, -1},
         false,
         0.24f * h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> objects{Gunman("A", {0, 0, 10}, 180, R"("Behaviour": {"CanFire": false})")};
        if (!c.cover.empty()) objects.push_back(c.cover);
        Load(Arena({0, 0, 0}, objects));
        for (int i = 0; i < 90; ++i) {
            if (c.crouching) PlayerMotor().InputCrouch();
            if (c.walk != Vec3{} && i < 40) PlayerMotor().InputMovement({c.walk, 0.5f});
            Step();
        }
        ASSERT_EQ(PlayerMotor().IsInCover(), !c.cover.empty());
        SCOPED_TRACE(std::string(AIStateName(AI("/A").State())));
        ASSERT_TRUE(AI("/A").IsAware());
        Vec3 p = Obj("/Player")->Position();
        ExpectNear(AI("/A").AimTarget(), p + Vec3{0, c.height, 0}, 0.01f);
    }
}

TEST_F(AIAwarenessTest, ShotsSpreadEvenlyRoundTheAimPointWithARadiusGrowingWithDistance) {
    struct Case {
        float distance, radius;
    };
    const Case cases[] = {{2, 0}, {3, 0}, {11.5f, 0.5f}, {20, 1}, {30, 1}};
    std::vector<std::string> objects;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Round the player, each on its own line of fire.
        float yaw = 70.0f * static_cast<float>(i);
        Vec3 p = AtAngle(cases[i].distance, yaw);
        objects.push_back(
            Gunman("G" + std::to_string(i), p, yaw + 180, R"("Behaviour": {"CanFire": false})"));
    }
    Load(Arena({0, 0, 0}, objects));
    for (size_t i = 0; i < std::size(cases); ++i) Obj("/G" + std::to_string(i))->SendMessage("OnHit");
    std::vector<std::set<int>> seen(std::size(cases) * 3);
    for (int f = 0; f < 120; ++f) {
        Step();
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::string g = "/G" + std::to_string(i);
            Vec3 d = Motor(g).FireTarget - AI(g).CurrentAimTarget();
            float r = cases[i].radius;
            for (int axis = 0; axis < 3; ++axis) {
                float v = axis == 0 ? d.x : axis == 1 ? d.y : d.z;
                int n = r > 0 ? static_cast<int>(std::lround(v / r)) : 0;
                EXPECT_NEAR(v, static_cast<float>(n) * r, 1e-3f) << "distance " << cases[i].distance;
                seen[i * 3 + static_cast<size_t>(axis)].insert(n);
            }
        }
    }
    // With a radius, each axis takes −r, 0 and +r: the shots centre on the target.
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(seen[i * 3 + static_cast<size_t>(axis)].size(), cases[i].radius > 0 ? 3u : 1u)
                << "distance " << cases[i].distance << " axis " << axis;
}

TEST_F(AIAwarenessTest, AFriendInTheLineOfTheGunStopsAimingAndFiring) {
    // B is short: A sees the player over B's head, but its gun's aim ray meets B.
    Load(Arena({0, 0, 0},
               {Gunman("A", {0, 0, 6}, 180), Gunman("B", {0, 0, 3}, 180, R"("Behaviour": {"CanFire": false})",
                                                    "", "", R"("StandingHeight": 1.85)")}));
    Obj("/A")->SendMessage("OnHit");
    Gun& gun = *Obj("/A/Gun")->GetComponent<Gun>();
    bool aimed = false;
    for (int f = 0; f < 120; ++f) {
        Step();
        // In its first fighting frame it holds no gun yet, which never counts as a risk.
        if (f > 0) aimed = aimed || Motor("/A").IsAiming();
    }
    EXPECT_FALSE(aimed);
    EXPECT_EQ(gun.ShotsFired(), 0);

    // Out of the line, A fires.
    Obj("/B")->SetPosition({4, 0, 3});
    Step(120);
    EXPECT_GT(gun.ShotsFired(), 0);
}

}  // namespace
}  // namespace hp::test
