// The firefight: the officer runs up a street into a low barrier and fires (the auto-aim picks the
// gunman nearest the middle of the view) at a lookout who has his back turned; the lookout's friends near him
// hear it, the ones farther up learn of it from them, and the gang fights from its covers while the hurt
// lookout runs. The fighters' trace tells the fight, and the same seed tells it the same way again.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "e2e/Executable.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using nlohmann::json;

std::string RunFirefight() {
    std::string timeline = std::string(HP_TEST_DATA) + "/firefight/walk-in-and-fight.json";
    auto r =
        Exec("--headless --scene firefight --frames 1500 --seed 7 --trace - --trace-ai --input " + timeline);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(FirefightRun, TheGangNoticesTakesCoversFiresInBurstsReloadsAndAlertsOnlyThoseNear) {
    const std::string out = RunFirefight();
    const std::string lookout = "/Gunmen/Lookout";
    std::map<std::string, json> firstAware;
    std::set<std::string> alarmedByLookout, withCover, reloaded, covers;
    std::map<std::string, std::string> lastState;
    std::map<std::string, int> bestBurst;
    int reloadsThenHide = 0, gangHitsOnPlayer = 0, playerHitsOnLookout = 0;
    bool hurt = false, fellBack = false;
    std::vector<json> ai;
    for (const json& l : Lines(out)) {
        if (l["kind"] == "hit") {
            if (l["shooter"] != "/Player" && l["target"] == "/Player") ++gangHitsOnPlayer;
            if (l["shooter"] == "/Player" && l["target"] == lookout) ++playerHitsOnLookout;
            continue;
        }
        if (l["kind"] != "ai") continue;
        ai.push_back(l);
        const std::string f = l["fighter"], e = l["event"];
        if (e == "aware" && !firstAware.count(f)) firstAware[f] = l;
        if (e == "aware" && l["how"] == "alarm" && l["from"] == lookout) alarmedByLookout.insert(f);
        if (e == "cover") {
            withCover.insert(f);
            covers.insert(l["cover"].get<std::string>());
        }
        if (e == "burst") bestBurst[f] = std::max(bestBurst[f], l["count"].get<int>());
        if (e == "hurt" && f == lookout) hurt = true;
        if (e == "state") {
            if (f == lookout && l["state"] == "retreat" && hurt) fellBack = true;
            if (l["state"] == "reloadInCover") reloaded.insert(f);
            if (lastState[f] == "reloadInCover" && l["state"] == "hideInCover") ++reloadsThenHide;
            lastState[f] = l["state"];
        }
    }

    // Shot in the back, the lookout alerts the two within 12 units of him and no one else; the
    // two up the street hear of it from their friends' awareness.
    EXPECT_EQ(firstAware[lookout]["how"], "hit");
    EXPECT_EQ(alarmedByLookout, (std::set<std::string>{"/Gunmen/Gunner1", "/Gunmen/Gunner2"}));
    for (const char* far : {"/Gunmen/Sleeper", "/Gunmen/Rear"}) {
        ASSERT_TRUE(firstAware.count(far)) << far;
        EXPECT_EQ(firstAware[far]["how"], "friend") << far;
    }
    // The hurt lookout falls back; the others hold covers, peek and fire in bursts, and reload
    // behind them.
    EXPECT_TRUE(fellBack);
    EXPECT_GE(playerHitsOnLookout, 3);
    EXPECT_GE(withCover.size(), 4u);
    EXPECT_GE(covers.size(), 4u);
    int longFights = 0;
    for (auto& [f, n] : bestBurst)
        if (n >= 2) ++longFights;
    EXPECT_GE(longFights, 3);
    EXPECT_GE(reloaded.size(), 2u);
    EXPECT_GE(reloadsThenHide, 2);
    EXPECT_GE(gangHitsOnPlayer, 3);

    // The same seed, the same fight.
    std::vector<json> again;
    for (const json& l : Lines(RunFirefight()))
        if (l["kind"] == "ai") again.push_back(l);
    EXPECT_EQ(ai, again);
}

}  // namespace
