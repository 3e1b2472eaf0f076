// A boat driven in the harbour by the keyboard: ahead, a turn, a hard stop, astern and back out.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/Executable.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using nlohmann::json;

TEST(HarbourRun, ABoatGoesAheadTurnsStopsAndBacksOut) {
    auto r =
        Exec("--headless --scene harbour --seconds 32 --trace - --input " HP_TEST_DATA "/boats/drive.json");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> pos;
    std::vector<int> gears;
    size_t gearAt = 0;
    for (const json& l : Lines(r.out)) {
        if (l["kind"] != "boat" || l["object"] != "/Launch") continue;
        if (l["op"] == "gear") {
            gears.push_back(l["direction"]);
            gearAt = pos.size();
        } else {
            pos.push_back(l);
        }
    }
    ASSERT_GE(pos.size(), 30u);
    EXPECT_EQ(gears, std::vector<int>{-1}) << "one change, to astern, once the engine had stopped";
    auto at = [&](size_t i, const char* k) { return pos[i][k].get<double>(); };
    auto travelled = [&](size_t a, size_t b) {
        return std::hypot(at(b, "x") - at(a, "x"), at(b, "z") - at(a, "z"));
    };

    // Ahead (Z from 2 s): it gathers way along its heading.
    EXPECT_GT(travelled(2, 6), 6.0);
    EXPECT_GT(at(6, "z") - at(2, "z"), 5.0);
    // The turn (Q from 6 s to 7 s): the bow swings to the left, the heading falls by a good deal.
    double swing = at(6, "heading") - at(10, "heading");
    if (swing < 0) swing += 360;
    EXPECT_GT(swing, 45.0);
    EXPECT_LT(swing, 270.0);
    // The hard stop (S from 10.2 s): the throttle is 0 well before the gear change at 20 s.
    EXPECT_EQ(at(12, "throttle"), 0.0) << "two seconds of S brake it to nothing";
    EXPECT_GT(at(10, "throttle"), 0.5);
    EXPECT_GE(gearAt, 19u);
    // Astern: S drives, the boat goes stern first, against its heading.
    const double h = at(gearAt, "heading") * 3.14159265 / 180;
    const double dx = at(gearAt + 6, "x") - at(gearAt, "x"), dz = at(gearAt + 6, "z") - at(gearAt, "z");
    EXPECT_LT(dx * std::sin(h) + dz * std::cos(h), -5.0);
    for (const json& p : pos) {
        EXPECT_GT(p["y"].get<double>(), -0.5) << "afloat all the way";
        EXPECT_LT(p["y"].get<double>(), 1.0);
    }
}

}  // namespace
