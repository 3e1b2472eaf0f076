// Enemy fighters at work: taking covers, peeking and firing in bursts, reloading, choosing the
// next cover, falling back when hurt, approaching and retreating.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Cover.h"
#include "platform/Navigation.h"
#include "support/MathExpect.h"
#include "tests/scene/AIFighterTest.h"

namespace hp::test {
namespace {

using AITacticsTest = AIFighterTest;

// Short peeks so that a cycle takes a few seconds.
constexpr const char* kQuickBursts =
    R"("CoveredFightingBursts": {"Count": 2, "Wait": 0.3, "Duration": 0.4, "IntroDuration": 0.1, "OutroDuration": 0.1})";

// Covers facing the player at the origin (their faces towards +z, where the fighters come from).
std::string LowCoverTowardsPlayer(const std::string& name, Vec3 pos, float width = 1.2f) {
    return CoverBox(name, pos, width, 1, 180);
}

TEST_F(AITacticsTest, HidesPeeksAndFiresInBurstsThenMovesToAnotherCover) {
    Load(Arena({0, 0, 0}, {LowCoverTowardsPlayer("C0", {0, 0, 17}), LowCoverTowardsPlayer("C1", {-8, 0, 14}),
                           Gunman("A", {0, 0, 20}, 180, kQuickBursts)}));
    Obj("/A")->SendMessage("OnHit");
    StepSeconds(8);
    std::vector<std::string> states = States("/A");
    ASSERT_GE(states.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 8),
              (std::vector<std::string>{"takeCover", "hideInCover", "fireInCover", "hideInCover",
                                        "fireInCover", "takeCover", "hideInCover", "fireInCover"}));
    // The first cover, then a different one; the bursts count again in the new cover.
    auto covers = Ai("cover", "/A");
    ASSERT_GE(covers.size(), 2u);
    EXPECT_EQ(covers[0]["cover"], "/C0");
    EXPECT_EQ(covers[1]["cover"], "/C1");
    std::vector<int> bursts;
    for (auto& b : Ai("burst", "/A")) bursts.push_back(b["count"]);
    ASSERT_GE(bursts.size(), 3u);
    EXPECT_EQ(std::vector<int>(bursts.begin(), bursts.begin() + 3), (std::vector<int>{1, 2, 1}));
    // A hide lasts Wait (0.3 s) and a peek the whole of it (0.6 s).
    auto lines = Ai("state", "/A");
    auto seconds = [&](size_t i) {
        return lines[i + 1]["time"].get<double>() - lines[i]["time"].get<double>();
    };
    EXPECT_NEAR(seconds(1), 0.3, 0.04);
    EXPECT_NEAR(seconds(2), 0.6, 0.04);
}

TEST_F(AITacticsTest, FiresOnlyInThePeekWindowAndBetweenWalkingBursts) {
    // Default rhythms: a peek of 1.9 s fires from 0.5 s to 1.4 s, less the walking-burst pause
    // from 1 s to 1.25 s.
    Load(Arena({0, 0, 0}, {LowCoverTowardsPlayer("C0", {0, 0, 17}),
                           Gunman("A", {0, 0, 20}, 180, "", R"("FireInterval": 0.05)")}));
    Obj("/A")->SendMessage("OnHit");
    StepSeconds(8);
    auto bursts = Ai("burst", "/A");
    ASSERT_GE(bursts.size(), 2u);
    int early = 0, late = 0;
    const double dt = 1.0 / 60;
    for (auto& shot : Trace()) {
        if ((shot["kind"] != "hit" && shot["kind"] != "shot") || shot["shooter"] != "/A") continue;
        int frame = shot["frame"];
        // Against the last burst begun before it (the walk to the cover fires freely).
        int from = -1;
        for (auto& b : bursts)
            if (b["frame"].get<int>() <= frame) from = b["frame"];
        if (from < 0 || frame - from > 140) continue;
        double t = (frame - from) * dt;
        EXPECT_GT(t, 0.5 - 1e-6) << "frame " << frame;
        EXPECT_LT(t, 1.4 + 1e-6) << "frame " << frame;
        EXPECT_FALSE(t > 1.0 + 2 * dt && t < 1.25) << "frame " << frame;
        if (t < 1.0 + 2 * dt)
            ++early;
        else
            ++late;
    }
    EXPECT_GE(early, 4);
    EXPECT_GE(late, 1);
}

TEST_F(AITacticsTest, ArrivingWithALowClipReloadsInCoverFirst) {
    struct Case {
        int shots;
        const char* second;
    };
    // Ready while 0.3 of the clip is left: 3 of 10.
    for (const Case& c : {Case{2, "reloadInCover"}, Case{4, "hideInCover"}}) {
        SCOPED_TRACE(c.shots);
        Load(Arena({0, 0, 0}, {LowCoverTowardsPlayer("C0", {0, 0, 17}),
                               Gunman("A", {0, 0, 20}, 180, R"("Behaviour": {"CanFire": false})",
                                      R"("ClipSize": 10, "ReloadTime": 0.5, "ShotsInClip": )" +
                                          std::to_string(c.shots))}));
        ClearTrace();
        Obj("/A")->SendMessage("OnHit");
        StepSeconds(3.5);
        std::vector<std::string> states = States("/A");
        ASSERT_GE(states.size(), 2u);
        EXPECT_EQ(states[0], "takeCover");
        EXPECT_EQ(states[1], c.second);
        if (c.shots == 2) {
            ASSERT_GE(states.size(), 3u);
            EXPECT_EQ(states[2], "hideInCover");  // reloaded
        }
    }
}

// The fighter starts in C0 (17 from the player). C1 is too near to switch to (3.95), the pen's
// cover cannot be reached, Far is reachable and nearer the player, Back is farther from the player.
std::string SwitchScene(const std::string& health) {
    return Arena({0, 0, 0},
                 {LowCoverTowardsPlayer("C0", {0, 0, 17}), LowCoverTowardsPlayer("C1", {3.8f, 0, 16}),
                  LowCoverTowardsPlayer("Far", {-8, 0, 14}), LowCoverTowardsPlayer("Penned", {9, 0, 13}),
                  Wall("PenW", {6.5f, 0.5f, 13}, {0.3f, 1, 5}), Wall("PenE", {11.5f, 0.5f, 13}, {0.3f, 1, 5}),
                  Wall("PenS", {9, 0.5f, 10.5f}, {5, 1, 0.3f}), Wall("PenN", {9, 0.5f, 15.5f}, {5, 1, 0.3f}),
                  LowCoverTowardsPlayer("Back", {3, 0, 21.5f}),
                  Gunman("A", {0, 0, 20}, 180,
                         std::string(kQuickBursts) + R"(, "Fighting": {"MinHealth": 40})", "", health)});
}

TEST_F(AITacticsTest, TheNextCoverIsFarEnoughReachableAndTowardsTheEnemyUnlessHurt) {
    Load(SwitchScene(""));
    Obj("/A")->SendMessage("OnHit");
    StepSeconds(6);
    auto covers = Ai("cover", "/A");
    ASSERT_GE(covers.size(), 2u);
    EXPECT_EQ(covers[0]["cover"], "/C0");
    EXPECT_EQ(covers[1]["cover"], "/Far");

    // Hurt down to MinHealth once in its first cover, it falls back instead.
    Load(SwitchScene(""));
    ClearTrace();
    Obj("/A")->SendMessage("OnHit");
    ASSERT_TRUE(StepUntilState("/A", AIState::hideInCover, 5));
    Obj("/A")->GetComponent<CharacterHealth>()->Health = 40;
    StepSeconds(5);
    covers = Ai("cover", "/A");
    ASSERT_GE(covers.size(), 2u);
    EXPECT_EQ(covers[0]["cover"], "/C0");
    EXPECT_EQ(covers[1]["cover"], "/Back");
    EXPECT_TRUE(Ai("state", "/A").back()["retreating"].get<bool>());
}

TEST_F(AITacticsTest, ACoverTheEnemyIsSeenFromWinsElseTheNearestReachableOneUnseen) {
    // A wall 3 high shields the player from the covers behind it; "Open" stands past its end.
    auto scene = [](bool open) {
        std::vector<std::string> objects{
            Wall("Shield", {0, 1.5f, 8}, {12, 3, 1}), LowCoverTowardsPlayer("Near", {-3, 0, 12}),
            LowCoverTowardsPlayer("Farther", {6, 0, 12}), Gunman("A", {0, 0, 20}, 180)};
        if (open) objects.push_back(LowCoverTowardsPlayer("Open", {12, 0, 12}));
        return Arena({0, 0, 0}, objects);
    };
    for (bool open : {true, false}) {
        Load(scene(open));
        ClearTrace();
        Obj("/A")->SendMessage("OnHit");
        Step(3);
        auto covers = Ai("cover", "/A");
        ASSERT_FALSE(covers.empty()) << "open " << open;
        EXPECT_EQ(covers[0]["cover"], open ? "/Open" : "/Near");
        // Seen from no cover, it searches again every frame and keeps choosing the same one.
        if (!open) {
            StepSeconds(1);
            for (auto& c : Ai("cover", "/A")) EXPECT_EQ(c["cover"], "/Near");
        }
    }
}

TEST_F(AITacticsTest, CoverAnglesAcceptUpToTheLimitsAsSeenTowardsTheEnemy) {
    Load(Arena({0, 0, -30}, {CoverBox("Low", {0, 0, 0}, 3, 1), CoverBox("Tall", {10, 0, 0}, 3, 2.5f),
                             Gunman("A", {0, 0, -5}, 0)}));
    Step();
    AIController& ai = AI("/A");
    struct Case {
        const char* cover;
        bool tall;
        float degrees;
        bool good;
    };
    const Case cases[] = {
        {"/Low", false, 59.9f, true}, {"/Low", false, 60.1f, false}, {"/Low", false, -59.9f, true},
        {"/Tall", true, 39.9f, true}, {"/Tall", true, 41, false},    {"/Low", false, 180, false},
    };
    for (const Case& c : cases) {
        const Cover& cover = *Obj(c.cover)->GetComponent<Cover>();
        Vec3 at = Obj(c.cover)->Position();
        at.y = 0;
        float a = c.degrees / kRad2Deg;
        Vec3 enemy = at + Vec3{std::sin(a), 0, std::cos(a)} * 10;
        EXPECT_EQ(ai.isGoodAngle(cover, at, enemy, c.tall), c.good) << c.cover << " at " << c.degrees;
    }
}

TEST_F(AITacticsTest, FriendsClaimTheirGoalsAndPushEachOtherAlongACover) {
    Load(Arena({0, 0, 0}, {LowCoverTowardsPlayer("Wide", {0, 0, 10}, 12), Gunman("A", {0, 0, 13}, 180),
                           Gunman("B", {1, 0, 13.5f}, 180)}));
    Obj("/A")->SendMessage("OnHit");
    Step(2);
    const AISituation& a = AI("/A").Situation();
    const AISituation& b = AI("/B").Situation();
    ASSERT_NE(a.TargetCover.Get(), nullptr);
    ASSERT_EQ(a.TargetCover.Get(), b.TargetCover.Get());
    float apart = (a.TargetPosition - b.TargetPosition).Magnitude();
    EXPECT_GT(apart, 4.0f);
    EXPECT_LT(apart, 4.6f);  // moved half a unit at a time, no farther than needed
}

TEST_F(AITacticsTest, AHurtFighterWithoutCoversRetreatsAndKeepsItsPath) {
    Load(Arena({0, 0, -20},
               {Gunman("A", {0, 0, -10}, 180, R"("Behaviour": {"IsRetreatingUsingCovers": false})", "",
                       R"("Health": 30)")}));
    Obj("/A")->SendMessage("OnHit");
    Step(3);
    ASSERT_EQ(AI("/A").State(), AIState::retreat);
    // The first point tried lies 40 from the enemy on the line through the fighter.
    ExpectNear(AI("/A").Situation().TargetPosition, {0, 0, 20}, 0.01f);
    StepSeconds(6);
    EXPECT_EQ(AI("/A").State(), AIState::retreat);
    EXPECT_EQ(Ai("state", "/A").size(), 1u);   // set once, not again every frame
    EXPECT_GT(Obj("/A")->Position().z, 5.0f);  // on its way
}

TEST_F(AITacticsTest, TheOpenApproachWalksOnAlongThePathToWhereTheEnemyCanBeSeen) {
    // A wall 3 high and 2 thick shields the player; the path goes round its east end, and only
    // the stretch past the end sees the player.
    Load(Arena({0, 0, 0},
               {Wall("Wall", {0, 1.5f, 4}, {12, 3, 2}),
                Gunman("A", {0, 0, 30}, 180, R"("Behaviour": {"IsApproachingUsingCovers": false})")}));
    Obj("/A")->SendMessage("OnHit");
    Step(3);
    ASSERT_EQ(AI("/A").State(), AIState::approach);
    Vec3 goal = AI("/A").Situation().TargetPosition;
    // Past the wall's end, where it sees the player, not where it stood.
    EXPECT_GT(goal.x, 5.5f);
    EXPECT_LT(goal.z, 4.2f);
    StepSeconds(10);
    EXPECT_LT((Obj("/A")->Position() - goal).Magnitude(), 1.0f);
}

TEST_F(AITacticsTest, TheCoveredApproachFlanksOnTheFarSideOfTheEnemysCoverAtAnyTurn) {
    // The player's cover faces +x; the fighter comes from there.
    Load(Arena({0, 0, 0}, {CoverBox("PlayerCover", {1, 0, 0}, 3, 1, 90),
                           Gunman("A", {15, 0, 0}, -90,
                                  R"("Behaviour": {"IsApproachingUsingCovers": false, "CanFire": false})")}));
    for (int i = 0; i < 30; ++i) {
        PlayerMotor().InputMovement({{1, 0, 0}, 0.5f});
        Step();
    }
    ASSERT_TRUE(PlayerMotor().IsInCover());
    Obj("/A")->SendMessage("OnHit");
    Step(2);
    ASSERT_EQ(AI("/A").State(), AIState::approach);
    Vec3 e = Obj("/Player")->Position();
    Vec3 goal = AI("/A").Situation().TargetPosition;
    EXPECT_NEAR((goal - e).Magnitude(), 3.0f, 1.0f);
    EXPECT_LT(Vec3::Dot(goal - e, {1, 0, 0}), 0.5f) << goal.x << ", " << goal.z;
    // The goal is the point checked on the mesh, not the circle point beside it.
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition(goal, hit, 0.05f));
}

TEST_F(AITacticsTest, FromATallCoverOnADeckItWalksToTheCornerAndFiresRoundIt) {
    // Everything stands on a deck (a slab whose top is 3 high, as piers are); the fighter touches its cover
    // left of the middle, away from the end it will fire round.
    Load(Arena({0, 3, 0}, {Wall("Deck", {0, 2.75f, 8}, {30, 0.5f, 30}),
                           CoverBox("Tall", {0, 3, 12}, 3, 2.5f, 180), Gunman("A", {0.2f, 3, 13.15f}, 180)}));
    Obj("/A")->SendMessage("OnHit");
    bool corner = false;
    for (int i = 0; i < 360 && !corner; ++i) {
        Step();
        corner = Motor("/A").IsInTallCover() &&
                 (Motor("/A").IsNearLeftCorner() || Motor("/A").IsNearRightCorner());
    }
    EXPECT_TRUE(corner);
    EXPECT_NE(AI("/A").TargetDirection(), 0);
    StepSeconds(4);
    int hits = 0;
    for (auto& h : Trace("hit"))
        if (h["shooter"] == "/A" && h["target"] == "/Player") ++hits;
    EXPECT_GT(hits, 0);
}

}  // namespace
}  // namespace hp::test
