// Ads in a played game: the heal button's rewarded video, the interstitial on entering the town
// after a minute of play, and a run whose loads all fail. What the trace shows, in order.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/Executable.h"
#include "unit/TempDir.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using nlohmann::json;

std::vector<json> PlayRun(const std::string& ads, const std::string& input, double seconds) {
    TempDir data;
    const std::string trace = (data / "trace.jsonl").string();
    auto r = Exec("--headless --scene menu --seconds " + std::to_string(seconds) + " --data-dir " +
                  data.Path().string() + " --trace " + trace + " --ads " + ads + " --input " + HP_TEST_DATA +
                  "/ads/" + input);
    EXPECT_EQ(r.status, 0) << r.err;
    return Lines(TempDir::Read(trace));
}

// "op format" of each ad line, and "scene NAME" of each scene start, in trace order.
std::vector<std::string> Flow(const std::vector<json>& lines, const std::string& format) {
    std::vector<std::string> out;
    for (const json& l : lines) {
        if (l["kind"] == "scene") out.push_back("scene " + l["name"].get<std::string>());
        if (l["kind"] == "ad" && l["format"] == format) out.push_back(l["op"].get<std::string>());
    }
    return out;
}

const json* Find(const std::vector<json>& lines, const std::string& format, const std::string& op,
                 size_t from = 0, size_t* at = nullptr) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i]["kind"] == "ad" && lines[i]["format"] == format && lines[i]["op"] == op) {
            if (at) *at = i;
            return &lines[i];
        }
    return nullptr;
}

int Health(const json& l) { return std::stoi(l["text"].get<std::string>().substr(7)); }

TEST(AdsRun, TheHealButtonsVideoHealsAndTheInterstitialOfTheTownHoldsThePlayUntilClosed) {
    const std::vector<json> lines =
        PlayRun("fill=1,latency=0.5,countdown=3,reward-after=5", "heal-and-interstitial.json", 108);

    // The rewarded video of the heal button, half a minute in: shown, the reward at the end of
    // its countdown, the close; then the next one loads.
    const std::vector<std::string> rewarded = {"scene menu", "request",        "loaded",     "scene briefing",
                                               "scene town", "shown",          "impression", "rewarded",
                                               "dismissed",  "destroyed",      "request",    "loaded",
                                               "scene menu", "scene briefing", "scene town", "destroyed"};
    EXPECT_EQ(Flow(lines, "rewarded"), rewarded);
    // The interstitial waits a minute of game time, then shows on entering the town again.
    const std::vector<std::string> interstitial = {
        "scene menu", "request",        "loaded",     "scene briefing", "scene town",
        "scene menu", "scene briefing", "scene town", "shown",          "impression",
        "dismissed",  "destroyed",      "request",    "loaded",         "destroyed"};
    EXPECT_EQ(Flow(lines, "interstitial"), interstitial);

    // The player, burnt by the fire, gains 50 health from the reward.
    size_t shownAt = 0, dismissedAt = 0;
    ASSERT_NE(Find(lines, "rewarded", "shown", 0, &shownAt), nullptr);
    ASSERT_NE(Find(lines, "rewarded", "dismissed", shownAt, &dismissedAt), nullptr);
    int before = -1, after = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i]["kind"] != "text" || lines[i]["object"] != "/Canvas/Health") continue;
        if (i < shownAt) before = Health(lines[i]);
        if (i > dismissedAt && after < 0) after = Health(lines[i]);
    }
    ASSERT_GT(before, 0);
    EXPECT_LE(before, 50) << "the fire took its toll";
    EXPECT_EQ(after, before + 50);

    // While each ad covered the screen no game time passed; after the close the game went on.
    for (const char* format : {"rewarded", "interstitial"}) {
        size_t s = 0, d = 0;
        const json* shown = Find(lines, format, "shown", 0, &s);
        const json* dismissed = Find(lines, format, "dismissed", s, &d);
        ASSERT_TRUE(shown && dismissed) << format;
        EXPECT_DOUBLE_EQ((*shown)["time"].get<double>(), (*dismissed)["time"].get<double>()) << format;
        EXPECT_GT((*dismissed)["frame"].get<int>() - (*shown)["frame"].get<int>(), 3 * 60) << format;
        // The frame the ad came up in ran to its end; the ones after it were held.
        for (size_t i = s + 1; i < d; ++i) {
            if (lines[i]["frame"] != (*shown)["frame"]) {
                EXPECT_TRUE(lines[i]["kind"] == "ad" ||
                            (lines[i]["kind"] == "text" &&
                             lines[i]["object"].get<std::string>().rfind("/AdScreen/", 0) == 0))
                    << "the game stood still under the ad: " << lines[i].dump();
            }
        }
    }
    size_t d = 0, s = 0;
    Find(lines, "interstitial", "shown", 0, &s);
    Find(lines, "interstitial", "dismissed", s, &d);
    bool reached = false;
    for (size_t i = d; i < lines.size(); ++i)
        reached = reached || (lines[i]["kind"] == "analytics" && lines[i]["event"] == "sector_0_reached");
    EXPECT_TRUE(reached) << "play resumed after the interstitial";
}

TEST(AdsRun, WhenEveryLoadFailsEachFormatRetriesThreeTimesAndPlayGoesOn) {
    const std::vector<json> lines = PlayRun("fill=0,latency=0.5", "loads-fail.json", 40);
    for (const char* format : {"interstitial", "rewarded"}) {
        std::vector<double> requests;
        for (const json& l : lines)
            if (l["kind"] == "ad" && l["format"] == format && l["op"] == "request")
                requests.push_back(l["time"]);
        // The first try and three retries 5 s after each failure; the rewarded format starts
        // again when the heal button asks for it.
        ASSERT_GE(requests.size(), 4u) << format;
        for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(requests[i] - requests[i - 1], 5.5, 0.05) << format;
        EXPECT_EQ(requests.size(), std::string(format) == "rewarded" ? 6u : 4u) << format;
    }
    std::vector<std::string> milestones;
    for (const json& l : lines) {
        if (l["kind"] == "scene") milestones.push_back("scene " + l["name"].get<std::string>());
        if (l["kind"] == "analytics") milestones.push_back(l["event"]);
        if (l["kind"] == "log" && l["text"] == "No Ads") milestones.push_back(l["text"]);
    }
    EXPECT_EQ(milestones, (std::vector<std::string>{"scene menu", "scene briefing", "scene town", "start",
                                                    "sector_0_reached", "No Ads"}));
    EXPECT_EQ(Find(lines, "rewarded", "shown"), nullptr);
    EXPECT_EQ(Find(lines, "interstitial", "shown"), nullptr);
}

TEST(AdsRun, ABadAdSettingIsRefusedWithWhatAndWhere) {
    for (const char* bad : {"fill=2", "latency=soon", "colour=red", "reward=maybe", "fill"}) {
        auto r = Exec(std::string("--headless --frames 1 --ads ") + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find(std::string("--ads ")), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
