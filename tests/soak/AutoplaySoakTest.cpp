// Twenty seeds of the built-in player's mission run (ctest -L soak): at least nineteen reach the
// completion panel, with analytics that match what the game did. Not part of the default run;
// see the README.
#include <gtest/gtest.h>

#include "e2e/AutoplayRun.h"

namespace {

TEST(AutoplaySoak, NineteenOfTwentySeedsFinish) {
    int finished = 0;
    std::string failed;
    for (int seed = 100; seed < 120; ++seed) {
        const auto run = hp::e2e::RunAutoplay(seed, false);
        const auto faults = run.AnalyticsFaults("game_completed_easy");
        if (run.status == 0 && run.finished && run.InRouteOrder("game_completed_easy") && faults.empty())
            ++finished;
        else
            failed += " " + std::to_string(seed) + (faults.empty() ? "" : " (" + faults.front() + ")");
    }
    EXPECT_GE(finished, 19) << "seeds that did not finish:" << failed;
}

}  // namespace
