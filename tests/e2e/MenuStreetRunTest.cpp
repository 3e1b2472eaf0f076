// The main menu's street as a player sees it for twenty seconds (passers-by on their circuits,
// the first track after five seconds, a tap on the police car skipping to the next track and the
// officers' next dance), then Play: the briefing video and, ten seconds later, the town.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "e2e/Executable.h"
#include "unit/TempDir.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using nlohmann::json;

double Seconds(const json& l) { return l["frame"].get<double>() / 60.0; }

TEST(MenuStreetRun, TheStreetLivesThenPlayOpensTheBriefingWhichLoadsTheTown) {
    TempDir data;
    const std::string trace = (data / "trace.jsonl").string();
    auto r = Exec("--headless --scene menu --frames 1870 --data-dir " + data.Path().string() + " --trace " +
                  trace + " --input " + HP_TEST_DATA "/menu/street-then-play.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> lines = Lines(TempDir::Read(trace));

    std::vector<std::pair<std::string, double>> scenes, tracks, video, dances, fades;
    std::set<std::string> actors, actions;
    for (const json& l : lines) {
        const double t = Seconds(l);
        if (l["kind"] == "scene") scenes.emplace_back(l["name"], t);
        if (l["kind"] == "video") video.emplace_back(l["op"], t);
        if (l["kind"] == "fade")
            fades.emplace_back(l["op"].get<std::string>() + " to " + std::to_string(l["to"].get<int>()), t);
        if (l["kind"] == "audio" && l["op"] == "play" && l["object"] == "/MenuMusic")
            tracks.emplace_back(l["clip"], t);
        if (l["kind"] == "animator" && l["object"] == "/Street/OfficerA")
            dances.emplace_back(std::to_string(l["value"].get<int>()), t);
        const std::string object = l.value("object", "");
        if (t < 20.0 && object.rfind("/Street/Walker", 0) == 0) {
            // A passer-by leaving a point it acted at (its voice) or starting an action there.
            if (l["kind"] == "audio") actors.insert(object);
            if (l["kind"] == "animator") actions.insert(l["name"].get<std::string>());
        }
    }
    auto near = [](double a, double b) { return std::abs(a - b) < 2.0 / 60.0; };

    // The menu, the briefing from Play at 20 s, the town ten seconds after that.
    ASSERT_EQ(scenes.size(), 3u);
    EXPECT_EQ(scenes[1].first, "briefing");
    EXPECT_TRUE(near(scenes[1].second, 20.0)) << scenes[1].second;
    EXPECT_EQ(scenes[2].first, "town");
    EXPECT_TRUE(near(scenes[2].second, 30.0)) << scenes[2].second;

    // Music after five seconds; the tap on the car moved on to the next track.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].first, "menu_track_1");
    EXPECT_TRUE(near(tracks[0].second, 5.0)) << tracks[0].second;
    EXPECT_EQ(tracks[1].first, "menu_track_2");
    EXPECT_TRUE(near(tracks[1].second, 12.0)) << tracks[1].second;
    // The officer danced the visit's first dance, then the next one.
    EXPECT_EQ(dances, (std::vector<std::pair<std::string, double>>{{"0", tracks[0].second},
                                                                   {"1", tracks[1].second}}));

    // Passers-by reached their points and acted there.
    EXPECT_GE(actors.size(), 2u);
    EXPECT_TRUE(actions.count("Dance") && actions.count("Argue") && actions.count("Sneeze"));

    // The briefing: faded in for a second, eight seconds of clip, a second to fade out.
    // (The fade-out ends with the hand-over, as the town replaces the scene.)
    ASSERT_GE(fades.size(), 3u);
    const char* fadeSteps[] = {"start to 1", "end to 1", "start to 0"};
    const double fadeTimes[] = {20.0, 21.0, 29.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fades[i].first, fadeSteps[i]);
        // A fade counts its own frame steps, so it may end a frame or two after the clock's second.
        EXPECT_NEAR(fades[i].second, fadeTimes[i], 3.5 / 60) << fades[i].first;
    }
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].first, "play");
    EXPECT_TRUE(near(video[0].second, 21.0)) << video[0].second;
    EXPECT_EQ(video[1].first, "stop");
    EXPECT_TRUE(near(video[1].second, 29.0)) << video[1].second;
    // Nothing went wrong on the way (the town's own lines are its business).
    for (const json& l : lines) {
        if (l["kind"] == "scene" && l["name"] == "town") break;
        if (l["kind"] == "log") ADD_FAILURE() << l["text"];
    }
}

}  // namespace
