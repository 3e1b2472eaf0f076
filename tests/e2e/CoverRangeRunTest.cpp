// The cover range played from a scripted timeline: the player walks into a low cover and fires
// over it, walks round to a tall cover, moves to its corner and fires around it; the trace shows
// where the character stood and every hit on the target until it falls. Three gunmen beyond the
// range fight the player from their own covers meanwhile; their shots are counted apart.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/Executable.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using nlohmann::json;

TEST(CoverRangeRun, HitsTheTargetFromLowCoverAndRoundATallCoversCorner) {
    std::string timeline = std::string(HP_TEST_DATA) + "/cover_range/walk-and-fire.json";
    // 13.5 s at the headless 60 frames a second.
    auto r = Exec("--headless --scene cover_range --frames 810 --trace - --trace-ai --input " + timeline);
    ASSERT_EQ(r.status, 0) << r.err;

    // Hits on the target counted under the cover state last logged before them.
    std::string where = "none";
    std::vector<std::string> places;
    std::map<std::string, int> targetHits;
    int otherHits = 0, misses = 0, down = 0, hitsBeforeDown = 0;
    std::map<std::string, int> gunmanShots, gunmanBursts;
    for (const json& l : Lines(r.out)) {
        if ((l["kind"] == "hit" || l["kind"] == "shot") && l["shooter"] != "/Player") {
            ++gunmanShots[l["shooter"]];
            if (l["kind"] == "hit") EXPECT_NE(l["target"], "/Target");  // none of theirs went into the target
            continue;
        }
        if (l["kind"] == "ai" && l["event"] == "burst") ++gunmanBursts[l["fighter"]];
        if (l["kind"] == "log") {
            std::string text = l["text"];
            if (text == "range: target down") {
                ++down;
                hitsBeforeDown = targetHits["range: in low cover"] + targetHits["range: in tall cover"];
            } else if (text.rfind("range: in ", 0) == 0) {
                where = text;
                places.push_back(text);
            }
        } else if (l["kind"] == "hit") {
            EXPECT_EQ(l["shooter"], "/Player");
            EXPECT_EQ(l["damage"], 10.0);
            if (l["target"] == "/Target")
                ++targetHits[where];
            else
                ++otherHits;
        } else if (l["kind"] == "shot") {
            ++misses;
        }
    }
    EXPECT_EQ(places, (std::vector<std::string>{"range: in low cover", "range: in the open",
                                                "range: in tall cover"}));
    // About a second of fire from each cover, one shot every 0.15 s or so.
    EXPECT_GE(targetHits["range: in low cover"], 5);
    EXPECT_GE(targetHits["range: in tall cover"], 5);
    EXPECT_EQ(targetHits["range: in the open"], 0);
    EXPECT_EQ(otherHits, 0);  // nothing went into the walls
    EXPECT_EQ(misses, 0);
    // 100 health at 10 a hit.
    EXPECT_EQ(down, 1);
    EXPECT_EQ(hitsBeforeDown, 10);
    // Each gunman fought: peeked out of its cover and fired.
    for (const char* g : {"/GunmanWest", "/GunmanNorth", "/GunmanEast"}) {
        EXPECT_GE(gunmanBursts[g], 1) << g;
        EXPECT_GE(gunmanShots[g], 1) << g;
    }
}

}  // namespace
