// The driving scenario played from a scripted timeline.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/Executable.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using hp::e2e::RunResult;

// The driving scenario: the timeline gets the player into the police car, drives a lap of the
// road loop behind the chased car and gets out again.
TEST(RoadLoopRun, TimelineGetsInDrivesALapAndGetsOut) {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("hp_e2e_road_loop_" + std::to_string(::getpid()));
    RunResult r = Exec("--headless --scene road-loop --frames 2100 --trace - --input " HP_TEST_DATA
                       "/road_loop/lap.json --data-dir " +
                       data.string());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> events;
    std::vector<int> frames;
    for (auto& l : Lines(r.out))
        if (l["kind"] == "analytics") {
            events.push_back(l["event"]);
            frames.push_back(l["frame"]);
        }
    ASSERT_EQ(events, (std::vector<std::string>{"get_in_car", "get_out_car"}));
    // In at the press a second in, out after the lap (about 280 units at 8 to 12 a second).
    EXPECT_EQ(frames[0], 60);
    EXPECT_GT(frames[1] - frames[0], 60 * 20);
    // The analytics file in the data folder has them too, in the same order.
    std::ifstream file(data / "analytics.jsonl");
    std::vector<std::string> recorded;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) recorded.push_back(nlohmann::json::parse(line)["event"]);
    EXPECT_EQ(recorded, events);
    fs::remove_all(data);
}

}  // namespace
