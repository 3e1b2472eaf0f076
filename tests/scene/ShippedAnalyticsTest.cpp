// What the shipped town and port write to the analytics file when the player's body reaches
// their volumes: the physics finds the body in a save point, the rifle's volume, the finish;
// a car driven into the crash wall throws the player out. Read back from analytics.jsonl, the
// file the game keeps in its data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/analytics/JsonlAnalytics.h"
#include "platform/CharacterHealth.h"
#include "platform/Physics.h"
#include "platform/PrefStore.h"
#include "platform/Scene.h"
#include "platform/Vehicles.h"
#include "support/SceneFixture.h"
#include "unit/TempDir.h"

namespace hp::test {
namespace {

class ShippedAnalyticsTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(InitAnalytics(_data.Path()));
    }
    void TearDown() override {
        ShutdownAnalytics();
        SceneFixture::TearDown();
    }
    // The events in the file so far, in order.
    std::vector<std::string> Recorded() const {
        std::vector<std::string> events;
        std::istringstream in(TempDir::Read(_data / "analytics.jsonl"));
        for (std::string line; std::getline(in, line);)
            events.push_back(nlohmann::json::parse(line)["event"]);
        return events;
    }
    // What the file gained since the last call.
    std::vector<std::string> New() {
        std::vector<std::string> all = Recorded();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(_seen), all.end());
        _seen = all.size();
        return fresh;
    }
    SceneObject& Player() { return *Scene::FindWithTag("Player"); }
    // The player stands at `place` (a volume's position) for a few physics steps.
    void StandAt(std::string_view place) {
        SceneObject* at = Obj(place);
        ASSERT_NE(at, nullptr) << place;
        Player().SetPosition(at->Position());
        StepSeconds(0.2);
    }
    void StandAway() {
        Player().SetPosition({-30, 0, -40});
        StepSeconds(0.2);
    }

    TempDir _data;
    size_t _seen = 0;
};

using Events = std::vector<std::string>;

TEST_F(ShippedAnalyticsTest, TheTownsSavePointsRecordTheRouteOnceEachInOrder) {
    Rt().LoadSceneNow("town");
    StepSeconds(1.5);
    // The game begins inside save point 0.
    EXPECT_EQ(New(), Events{"start"});

    const Events milestones = {"sector_0_reached", "sector_1_reached", "sector_2_reached", "springboard",
                               "sector_3_reached", "sector_4_reached", "sector_5_reached"};
    for (size_t i = 0; i < milestones.size(); ++i) {
        const std::string point = "/SavePoint" + std::to_string(i + 1);
        StandAt(point);
        EXPECT_EQ(New(), Events{milestones[i]}) << point;
        EXPECT_EQ(PrefStore::GetInt("SavePoint"), static_cast<int>(i + 1)) << point;
    }
    // Back at an earlier one, and in and out of the last: nothing more.
    StandAt("/SavePoint1");
    StandAway();
    StandAt("/SavePoint1");
    EXPECT_EQ(New(), Events{});

    // The rifle's volume counts every entry.
    StandAt("/Event_Rifle");
    StandAway();
    StandAt("/Event_Rifle");
    EXPECT_EQ(New(), (Events{"find_rifle", "find_rifle"}));

    // The crane's hook shot down drops the container, once.
    auto* hook = Obj("/HangingContainer/Target")->GetComponent<CharacterHealth>();
    hook->Deal(30);
    StepSeconds(0.1);
    hook->Deal(30);
    StepSeconds(0.1);
    EXPECT_EQ(New(), Events{"drop_container"});
    for (const auto& line : Trace("log")) EXPECT_NE(line["level"], "error") << line["text"];
}

TEST_F(ShippedAnalyticsTest, ACarDrivenFastIntoTheTownsCrashWallThrowsThePlayerOut) {
    Rt().LoadSceneNow("town");
    StepSeconds(1.5);
    New();
    SceneObject& car = *Obj("/PoliceCar");
    auto& door = *car.GetComponent<CarEnterExit>();
    door.GetIn(Player());
    StepSeconds(0.1);
    EXPECT_EQ(New(), Events{"get_in_car"});

    // Slower than ten a second: a bump; faster: the crash. (The wall's volume reaches a metre
    // out of it on either side, so a car enters it before the wall stops it.)
    const Vec3 wall = Obj("/CrashWallEast")->Position();
    auto driveAtTheWall = [&](float speed) {
        car.SetPosition({wall.x - 12, 0.3f, wall.z});
        car.SetRotation(Quat::Euler({0, 90, 0}));
        car.GetComponent<Rigidbody>()->SetVelocity({speed, 0, 0});
        StepSeconds(1.5);
    };
    driveAtTheWall(8);
    EXPECT_GT(car.Position().x, wall.x - 5) << "the car reached the wall";
    EXPECT_EQ(New(), Events{});
    EXPECT_TRUE(door.isPlayerIn);
    driveAtTheWall(20);
    EXPECT_EQ(New(), (Events{"get_out_car", "crash_wall"}));
    EXPECT_FALSE(door.isPlayerIn);
}

TEST_F(ShippedAnalyticsTest, TheChasedCarAtTheChasesEndStopsItAndOpensTheTalk) {
    Rt().LoadSceneNow("town");
    StepSeconds(1.5);
    // The chase waits, hidden, for the springboard's save point.
    StandAt("/SavePoint4");
    New();
    // The chased car in the chase's end: a hit, which ends the chase and opens the talk beside it.
    SceneObject& chased = *Obj("/Chase/ChasedCar");
    ASSERT_TRUE(chased.ActiveInHierarchy());
    chased.SetPosition(Obj("/ChaseEnd")->Position());
    StepSeconds(0.2);
    EXPECT_EQ(New(), (Events{"hit_car", "stop_car"}));
    ASSERT_TRUE(Obj("/Talk")->ActiveSelf());

    // The player on foot in the talk volume (which holds the next save point too): the dialogue
    // opens, once.
    StandAt("/Talk");
    StandAway();
    StandAt("/Talk");
    Events talk = New();
    std::sort(talk.begin(), talk.end());
    EXPECT_EQ(talk, (Events{"in_dialogue", "sector_3_reached"}));
    EXPECT_TRUE(Obj("/Canvas/Dialogue")->ActiveSelf());
}

TEST_F(ShippedAnalyticsTest, TheRoadsEndRecordsLoadPortAndLoadsThePortTwoSecondsLater) {
    Rt().LoadSceneNow("town");
    StepSeconds(1.5);
    New();
    StandAt("/ToThePort");
    EXPECT_EQ(New(), Events{"load_port"});
    StepSeconds(1.6);
    EXPECT_EQ(Scene::ActiveSceneName(), "town");
    StepSeconds(0.4);
    EXPECT_EQ(Scene::ActiveSceneName(), "port");
    EXPECT_EQ(New(), Events{});
}

struct Completion {
    const char* name;
    int skill;
    Events recorded;
    friend void PrintTo(const Completion& c, std::ostream* os) { *os << "skill " << c.skill; }
};

class ShippedCompletionTest : public ShippedAnalyticsTest,
                              public ::testing::WithParamInterface<Completion> {};

TEST_P(ShippedCompletionTest, ThePortsFinishRecordsTheSkillPlayed) {
    PrefStore::SetInt("Skill", GetParam().skill);
    Rt().LoadSceneNow("port");
    StepSeconds(0.5);
    New();
    StandAt("/Finish");
    EXPECT_EQ(New(), GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(Skills, ShippedCompletionTest,
                         ::testing::Values(Completion{"Easy", 0, {"game_completed_easy"}},
                                           Completion{"Hard", 1, {"game_completed_hard"}},
                                           Completion{"Unknown", 2, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hp::test
