// A scripted mission run through the real scenes: new game from the main menu, the briefing, two
// save points and the rifle (the player walks by the joystick's axes), a fall into the harbour,
// the continue from the defeat panel, and back to the menu and into the game again. What the
// trace and the save store show afterwards.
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

// The trace cut at each scene start: scenes[i] holds the lines after the i-th "scene" line.
struct SceneRun {
    std::string name;
    std::vector<json> lines;

    bool Has(const std::string& kind, const std::string& key, const json& value) const {
        for (const json& l : lines)
            if (l["kind"] == kind && l.contains(key) && l[key] == value) return true;
        return false;
    }
    std::vector<std::string> Texts(const std::string& object) const {
        std::vector<std::string> out;
        for (const json& l : lines)
            if (l["kind"] == "text" && l["object"] == object) out.push_back(l["text"]);
        return out;
    }
    bool PrefSet(const std::string& key, int value) const {
        for (const json& l : lines)
            if (l["kind"] == "pref" && l["op"] == "set" && l["key"] == key && l["value"] == value)
                return true;
        return false;
    }
    bool Played(const std::string& clip) const {
        for (const json& l : lines)
            if (l["kind"] == "audio" && l["op"] == "play" && l["clip"] == clip) return true;
        return false;
    }
};

std::vector<SceneRun> ByScene(const std::vector<json>& trace) {
    std::vector<SceneRun> runs;
    for (const json& l : trace) {
        if (l["kind"] == "scene") {
            runs.push_back({l["name"], {}});
        } else if (!runs.empty()) {
            runs.back().lines.push_back(l);
        }
    }
    return runs;
}

TEST(MissionRun, NewGameRifleDefeatContinueAndBackThroughTheMenu) {
    TempDir data;
    const std::string trace = (data / "trace.jsonl").string();
    // The mission plays without ads (every load fails), so no ad covers the scripted input.
    auto r = Exec("--headless --scene menu --frames 4680 --ads fill=0 --data-dir " + data.Path().string() +
                  " --trace " + trace + " --input " + HP_TEST_DATA "/mission/new-game-to-menu.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> lines = Lines(TempDir::Read(trace));

    // Scenes and milestones in the order they happened.
    std::vector<std::string> flow;
    for (const json& l : lines) {
        if (l["kind"] == "scene") flow.push_back("scene " + l["name"].get<std::string>());
        if (l["kind"] == "analytics") flow.push_back(l["event"]);
    }
    const std::vector<std::string> want = {
        "scene menu", "scene briefing",   "scene town",  // a new game goes through the briefing
        "start",      "sector_0_reached", "find_rifle",      "take_rifle", "sector_1_reached",
        "scene town", "sector_1_reached",                       // continued at save point 2
        "scene menu", "scene town",       "sector_1_reached"};  // play goes straight into the game
    EXPECT_EQ(flow, want);

    const std::vector<SceneRun> runs = ByScene(lines);
    ASSERT_EQ(runs.size(), 6u);
    const SceneRun& played = runs[2];
    const SceneRun& continued = runs[3];
    const SceneRun& resumed = runs[5];

    // The opening orders wait for ten seconds of the run, which the briefing video has used up:
    // they begin as the town does and come six seconds apart, among the save banners.
    EXPECT_EQ(played.Texts("/Canvas/Banner"),
              (std::vector<std::string>{"Report to the nearest police posts.",
                                        "You need to come to the port and check the security.", "Savepoint",
                                        "Be on the alert.", "You raised the rifle", "Savepoint"}));
    EXPECT_TRUE(played.Played("rifle_pickup"));
    // The death showed the defeat panel, whose countdown started.
    EXPECT_FALSE(played.Texts("/Canvas/Defeat/TimerPanel/Count").empty());
    EXPECT_EQ(played.Texts("/Canvas/Defeat/TimerPanel/Count").front(), "15 ...");

    // The continued game got the rifle back silently: no event, banner or sound.
    EXPECT_TRUE(continued.PrefSet("Rifle", 1));
    EXPECT_FALSE(continued.Has("analytics", "event", "take_rifle"));
    EXPECT_FALSE(continued.Has("analytics", "event", "start"));
    // (the orders come again at once: the game has run for more than ten seconds)
    EXPECT_EQ(continued.Texts("/Canvas/Banner").front(), "Report to the nearest police posts.");
    for (const std::string& banner : continued.Texts("/Canvas/Banner"))
        EXPECT_TRUE(banner != "Savepoint" && banner != "You raised the rifle") << banner;
    EXPECT_FALSE(continued.Played("rifle_pickup"));
    // Leaving for the main menu runs at normal speed again, after the pause.
    EXPECT_TRUE(continued.Has("timescale", "value", 1.0));

    // From the main menu the stored save point holds, the rifle does not.
    EXPECT_FALSE(resumed.PrefSet("Rifle", 1));
    for (const std::string& banner : resumed.Texts("/Canvas/Banner"))
        EXPECT_TRUE(banner != "Savepoint" && banner != "You raised the rifle") << banner;

    auto store = hp::SqlitePrefStore::Open(data / "prefs.sqlite3");
    ASSERT_TRUE(store && !store->InMemory());
    EXPECT_EQ(store->GetInt("SavePoint"), 2);
    EXPECT_EQ(store->GetInt("Rifle"), 0);
    EXPECT_EQ(store->GetInt("Score"), 0);
    EXPECT_EQ(store->GetInt("Skill"), 0);
    EXPECT_EQ(store->GetInt("PlayerXP"), 0);
    EXPECT_EQ(store->GetInt("Controls"), 0);
    // The crate's place kept at save point 1 went with the in-game menu's reset.
    for (const char* gone : {"Crate_pos", "Crate_rot", "VAN_pos", "PoliceCar_pos"})
        EXPECT_FALSE(store->HasKey(gone)) << gone;

    // The analytics file holds the same milestones.
    std::vector<std::string> recorded;
    for (const json& l : Lines(TempDir::Read(data / "analytics.jsonl"))) recorded.push_back(l["event"]);
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"start", "sector_0_reached", "find_rifle", "take_rifle",
                                        "sector_1_reached", "sector_1_reached", "sector_1_reached"}));
}

}  // namespace

namespace {

// The port from its entrance to the end of the long pier, which stands off the quay: the built-in
// player takes the boat across, steps off onto the pier and walks to the end. The completion
// panel with the score, play stopped, and the completion recorded once for the easy skill.
TEST(MissionRun, ThePortEndsTheMissionAtTheLongPier) {
    TempDir data;
    const std::string trace = (data / "trace.jsonl").string();
    auto r = Exec("--headless --scene port --autoplay --seed 1 --frames 6000 --data-dir " +
                  data.Path().string() + " --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> events, completion;
    bool stopped = false;
    for (const json& l : Lines(TempDir::Read(trace))) {
        if (l["kind"] == "analytics") events.push_back(l["event"]);
        if (l["kind"] == "text" && l["object"] == "/Canvas/GameComplete/Text")
            completion.push_back(l["text"]);
        if (l["kind"] == "timescale" && l["value"].get<double>() < 1e-8) stopped = true;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"get_in_car", "get_out_car", "game_completed_easy"}));
    EXPECT_EQ(
        completion,
        (std::vector<std::string>{"Congratulations! Mafia defeated.\nYour score: 0 from 79 possible."}));
    EXPECT_TRUE(stopped);
}

}  // namespace
