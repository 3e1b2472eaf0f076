// Passers-by on their waypoint circuits: walking and running legs, standing times, the actions
// at a point and their order, the speed parameter, time scale 0, and the action timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MainMenuNew/Scripts/NPCPatrolBehavior.h"
#include "platform/Animator.h"
#include "platform/Navigation.h"
#include "platform/Registry.h"
#include "platform/Time.h"
#include "support/SceneFixture.h"

namespace hp {

// Notes the scaled time whenever a waypoint's callbacks call it.
class PatrolProbe : public SceneScript {
public:
    std::vector<double> marks;
    void Mark() { marks.push_back(Time::TimeSinceLevelLoad()); }
};
HP_REGISTER(PatrolProbe, "PatrolProbe") { t.Op("Mark", &PatrolProbe::Mark); }

namespace test {
namespace {

// Idle, a dance of 0.5 s and an argument of 0.25 s on their triggers, and a state tagged "Stuck"
// that never ends.
constexpr const char* kController = R"({
  "Parameters": [{"Name": "Dance", "Type": "Trigger"}, {"Name": "Argue", "Type": "Trigger"},
                 {"Name": "Stuck", "Type": "Trigger"}, {"Name": "Speed", "Type": "Float"}],
  "Layers": [{"Name": "Base", "DefaultState": "Idle",
     "States": [{"Name": "Idle"}, {"Name": "Dancing", "Tag": "Dance", "Length": 0.5},
                {"Name": "Arguing", "Tag": "Argue", "Length": 0.25}, {"Name": "Stuck", "Tag": "Stuck"}],
     "Transitions": [
       {"From": "Idle", "To": "Dancing", "Conditions": [{"Parameter": "Dance"}]},
       {"From": "Idle", "To": "Arguing", "Conditions": [{"Parameter": "Argue"}]},
       {"From": "Idle", "To": "Stuck", "Conditions": [{"Parameter": "Stuck"}]},
       {"From": "Dancing", "To": "Idle", "HasExitTime": true},
       {"From": "Arguing", "To": "Idle", "HasExitTime": true}]}]})";

// A floor, points A (5, 0, 0) and B (10, 0, 0), and a passer-by at the origin with `patrol`'s fields.
std::string Street(const std::string& patrol, bool withAgent = true) {
    return std::string(R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
      {"name": "A", "position": [5, 0, 0]}, {"name": "B", "position": [10, 0, 0]},
      {"name": "Probe", "components": [{"type": "PatrolProbe"}]},
      {"name": "Walker", "components": [)") +
           (withAgent ? R"({"type": "NavMeshAgent", "acceleration": 100},)" : "") +
           R"({"type": "Animator", "Controller": )" + kController + R"(},
          {"type": "NPCPatrolBehavior", )" +
           patrol + "}]}]}";
}

const char* kMark = R"([{"target": {"ref": "/Probe"}, "component": "PatrolProbe", "op": "Mark"}])";

class NPCPatrolBehaviorTest : public SceneFixture {
protected:
    NavMeshAgent& Agent() { return *Obj("/Walker")->GetComponent<NavMeshAgent>(); }
    Animator& Anim() { return *Obj("/Walker")->GetComponent<Animator>(); }
    PatrolProbe& Probe() { return *Obj("/Probe")->GetComponent<PatrolProbe>(); }
    bool Moving() { return Agent().PathPending() || Agent().HasPath(); }

    // Legs and stops, each with the time it began and the agent's speed then.
    struct Phase {
        bool moving;
        double start;
        float speed;
    };
    std::vector<Phase> Phases(double seconds) {
        std::vector<Phase> out;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            Step();
            const bool m = Moving();
            if (out.empty() || out.back().moving != m)
                out.push_back({m, Time::TimeSinceLevelLoad(), Agent().speed});
        }
        return out;
    }
};

TEST_F(NPCPatrolBehaviorTest, WalksRunsAndStandsAsEachPointSays) {
    for (bool runFirst : {false, true}) {
        SCOPED_TRACE(runFirst ? "run to the first point" : "walk to the first point");
        TearDown();
        SetUp();
        Load(
            Street(std::string(R"("runToFirstPoint": )") + (runFirst ? "true" : "false") + R"(, "waypoints": [
            {"point": {"ref": "/A"}, "waitTime": 2, "runAfterThisPoint": true},
            {"point": {"ref": "/B"}, "waitTime": 1}])"));
        const auto p = Phases(16.0);
        ASSERT_GE(p.size(), 6u);
        // To A, stand 2 s, run to B, stand 1 s, walk back to A, stand, ...
        EXPECT_TRUE(p[0].moving);
        EXPECT_FLOAT_EQ(p[0].speed, runFirst ? 3.5f : 1.5f);
        EXPECT_NEAR(p[1].start, 5.0 / (runFirst ? 3.5 : 1.5), 0.4);
        EXPECT_NEAR(p[2].start - p[1].start, 2.0, 0.05);
        EXPECT_FLOAT_EQ(p[2].speed, 3.5f);
        EXPECT_NEAR(p[3].start - p[2].start, 5.0 / 3.5, 0.3);
        EXPECT_NEAR(p[4].start - p[3].start, 1.0, 0.05);
        EXPECT_FLOAT_EQ(p[4].speed, 1.5f);
        EXPECT_NEAR(p[5].start - p[4].start, 5.0 / 1.5, 0.4);
    }
}

TEST_F(NPCPatrolBehaviorTest, ActionsPlayInOrderSkippingNoneThenPauseBeforeTheCallbacks) {
    Load(Street(std::string(R"("waypoints": [{"point": {"ref": "/A"}, "waitTime": 0.5, "actions": [
            {"type": "Dance", "triggerName": "Dance"}, {"type": "None", "triggerName": "Stuck"},
            {"type": "Argue", "triggerName": "Argue"}], "OnPoint": )") +
                kMark + "}]"));
    // Each stretch of tags with its start, until the point's callbacks fire.
    std::vector<std::pair<std::string, double>> tags;
    for (int i = 0; i < 60 * 10 && Probe().marks.empty(); ++i) {
        Step();
        const std::string tag(Anim().GetCurrentAnimatorStateInfo(0).tag);
        if (tags.empty() || tags.back().first != tag) tags.emplace_back(tag, Time::TimeSinceLevelLoad());
    }
    ASSERT_EQ(Probe().marks.size(), 1u);
    // The dance plays to its end, the None action never fires "Stuck", the argument follows (its
    // trigger is taken in the next frame), and 0.3 s after it the callbacks fire.
    ASSERT_EQ(tags.size(), 5u);
    EXPECT_EQ(tags[1].first, "Dance");
    EXPECT_EQ(tags[2].first, "");
    EXPECT_EQ(tags[3].first, "Argue");
    EXPECT_NEAR(tags[2].second - tags[1].second, 0.5, 0.02);
    EXPECT_NEAR(tags[3].second - tags[2].second, 0.0, 0.04);
    EXPECT_NEAR(tags[4].second - tags[3].second, 0.25, 0.02);
    EXPECT_NEAR(Probe().marks[0] - tags[4].second, 0.3, 0.04);
    EXPECT_EQ(Anim().GetFloat("Speed"), 0.0f);
}

TEST_F(NPCPatrolBehaviorTest, AllNoneActionsStillPauseAndNoActionsDoNot) {
    struct Case {
        const char* actions;
        double pause;
    };
    const Case cases[] = {
        {R"(, "actions": [{"type": "None"}, {"type": "None", "triggerName": "Argue"}])", 0.3},
        {R"(, "actions": [])", 0.0},
        {"", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        TearDown();
        SetUp();
        // Starting on the point: arrival is at once, so the callbacks come after the wait and pause.
        Load(Street(std::string(R"("waypoints": [{"point": {"ref": "/Walker"}, "waitTime": 1)") + c.actions +
                    R"(, "OnPoint": )" + kMark + "}]"));
        StepSeconds(1.6);
        ASSERT_FALSE(Probe().marks.empty());
        // The agent takes a frame or few to find it is already there.
        EXPECT_NEAR(Probe().marks[0], 1.0 + c.pause, 0.08);
        EXPECT_FALSE(Anim().IsTriggerSet("Argue"));
        EXPECT_EQ(std::string(Anim().GetCurrentAnimatorStateInfo(0).tag), "");
    }
}

TEST_F(NPCPatrolBehaviorTest, SpeedParameterFollowsTheAgentWhileMovingAndIsZeroStanding) {
    Load(Street(
        R"("waypoints": [{"point": {"ref": "/A"}, "waitTime": 2}, {"point": {"ref": "/B"}, "waitTime": 2}])"));
    bool sawMoving = false, sawStanding = false;
    for (int i = 0; i < 60 * 9; ++i) {
        Step();
        const float param = Anim().GetFloat("Speed");
        if (Moving() && Agent().Velocity().Magnitude() > 0.5f) {
            sawMoving = true;
            // Set after this frame's walking step, except in the first frame, which began before it.
            if (i > 0) { EXPECT_NEAR(param, std::min(Agent().Velocity().Magnitude(), Agent().speed), 1e-4f); }
        } else if (!Moving()) {
            sawStanding = true;
            EXPECT_EQ(param, 0.0f);
        }
    }
    EXPECT_TRUE(sawMoving);
    EXPECT_TRUE(sawStanding);
}

TEST_F(NPCPatrolBehaviorTest, TimeScaleZeroHoldsTheStandingWait) {
    Load(Street(std::string(R"("waypoints": [{"point": {"ref": "/Walker"}, "waitTime": 1, "OnPoint": )") +
                kMark + "}]"));
    StepSeconds(0.5);
    Time::SetTimeScale(0.0f);
    StepSeconds(3.0);
    EXPECT_TRUE(Probe().marks.empty());
    Time::SetTimeScale(1.0f);
    StepSeconds(0.6);
    EXPECT_EQ(Probe().marks.size(), 1u);
}

TEST_F(NPCPatrolBehaviorTest, AnActionThatNeverBeginsOrNeverEndsGivesUpAfterTheTimeout) {
    // "Sneeze" is no trigger of this animation set; "Stuck" begins and never ends.
    for (const char* trigger : {"Sneeze", "Stuck"}) {
        SCOPED_TRACE(trigger);
        TearDown();
        SetUp();
        Load(Street(std::string(R"("waypoints": [{"point": {"ref": "/Walker"}, "waitTime": 0, "actions": [
            {"type": "Sneeze", "triggerName": ")") +
                    trigger + R"("}], "OnPoint": )" + kMark + "}]"));
        StepSeconds(9.5);
        EXPECT_TRUE(Probe().marks.empty());
        StepSeconds(1.0);
        ASSERT_EQ(Probe().marks.size(), 1u);
        EXPECT_NEAR(Probe().marks[0], 10.3, 0.1);
    }
}

TEST_F(NPCPatrolBehaviorTest, NoWaypointsWarnsAndSwitchesItselfOff) {
    Load(Street(R"("waypoints": [])"));
    StepSeconds(1.0);
    EXPECT_EQ(Logs(), (std::vector<std::string>{"No waypoints assigned!"}));
    EXPECT_FALSE(Obj("/Walker")->GetComponent<NPCPatrolBehavior>()->Enabled());
    EXPECT_FALSE(Moving());
}

}  // namespace
}  // namespace test
}  // namespace hp
