// Scripted runs in the town: on foot past the save points, each moving the mini-map's guidance to
// the next sector; and from the police car's save point, into the armed car, round into the street
// south and through the gate across it with the fire button held.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/Executable.h"
#include "host/prefs/SqlitePrefStore.h"
#include "unit/TempDir.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using nlohmann::json;

std::vector<json> RunTown(const TempDir& data, const std::string& timeline, int frames) {
    auto r = Exec("--headless --scene town --frames " + std::to_string(frames) + " --data-dir " +
                  data.Path().string() + " --trace - --input " HP_TEST_DATA "/town/" + timeline);
    EXPECT_EQ(r.status, 0) << r.err;
    return Lines(r.out);
}

TEST(TownRun, SavePointsMoveTheGuidanceFromSectorToSector) {
    TempDir data;
    std::vector<std::string> steps;
    for (const json& l : RunTown(data, "save-points.json", 3400)) {
        if (l["kind"] == "analytics") steps.push_back(l["event"]);
        if (l["kind"] == "log") steps.push_back(l["text"]);
    }
    // The new game's first save point guides to the next one, and so on along the route.
    EXPECT_EQ(steps,
              (std::vector<std::string>{
                  "start", "Next sector: SavePoint1", "sector_0_reached", "Next sector: SavePoint2",
                  "find_rifle", "take_rifle", "sector_1_reached", "Next sector: SavePoint3",
                  "sector_2_reached", "Next sector: SavePoint4", "springboard", "Next sector: SavePoint5"}));
}

TEST(TownRun, TheArmedPoliceCarShootsDownTheGate) {
    TempDir data;
    {
        // Continued at the police car's save point.
        auto store = hp::SqlitePrefStore::Open(data / "prefs.sqlite3");
        ASSERT_TRUE(store && !store->InMemory());
        store->SetInt("SavePoint", 4);
    }
    std::vector<std::string> steps;
    std::vector<int> shots;
    for (const json& l : RunTown(data, "gun-breaks-gate.json", 720)) {
        if (l["kind"] == "analytics" && l["event"] == "get_in_car") steps.push_back(l["event"]);
        // The gate writes its health at each hit; the guidance line is the map's.
        if (l["kind"] == "log" && l["text"].get<std::string>().rfind("Next sector", 0) != 0)
            steps.push_back("gate " + l["text"].get<std::string>());
        if (l["kind"] == "audio" && l["op"] == "play" && l["object"] == "/PoliceCar/Gun") {
            steps.push_back("shot");
            shots.push_back(l["frame"]);
        }
    }
    // Five shots of 20 take the gate from 100 to 0; the next ones fly through the open street.
    const std::vector<std::string> want = {"get_in_car", "shot", "gate 80", "shot", "gate 60", "shot",
                                           "gate 40",    "shot", "gate 20", "shot", "gate 0"};
    ASSERT_GT(steps.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + static_cast<long>(want.size())), want);
    for (size_t i = want.size(); i < steps.size(); ++i) EXPECT_EQ(steps[i], "shot") << i;
    // The button held from 9 s to 10.5 s: a shot every 0.15 s (9 frames), never faster.
    EXPECT_EQ(shots.front(), 540);
    EXPECT_EQ(shots.size(), 10u);
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], 9) << i;
}

// In hard mode the town has no mini-map, so nothing guides from save point to save point.
TEST(TownRun, HardModeHasNoGuidance) {
    TempDir data;
    {
        auto store = hp::SqlitePrefStore::Open(data / "prefs.sqlite3");
        ASSERT_TRUE(store && !store->InMemory());
        store->SetInt("Skill", 1);
    }
    std::vector<std::string> steps;
    for (const json& l : RunTown(data, "save-points.json", 700)) {
        if (l["kind"] == "analytics") steps.push_back(l["event"]);
        if (l["kind"] == "log") steps.push_back(l["text"]);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "sector_0_reached"}));
}

}  // namespace
