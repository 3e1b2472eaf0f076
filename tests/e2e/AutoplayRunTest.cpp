// The built-in player plays the whole mission from the main menu: the town's route, the chase
// and the dialogue, the port, up to the completion panel. What the trace, the analytics file and
// the save store show afterwards.
#include "e2e/AutoplayRun.h"

#include <gtest/gtest.h>

namespace {

using hp::e2e::AutoplayRun;
using hp::e2e::RunAutoplay;

class AutoplayRunTest : public ::testing::TestWithParam<int> {};

TEST_P(AutoplayRunTest, FinishesTheMissionFromTheMenu) {
    const AutoplayRun run = RunAutoplay(GetParam(), /*hard=*/false);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.finished) << run.Summary();
    EXPECT_TRUE(run.InRouteOrder("game_completed_easy")) << run.Summary();
    EXPECT_EQ(run.Count("game_completed"), 0);
    EXPECT_EQ(run.Count("game_completed_hard"), 0);
    EXPECT_EQ(run.Count("game_completed_easy"), 1);
    EXPECT_EQ(run.analyticsFile, run.analytics) << "the analytics file holds what the trace saw";
    EXPECT_EQ(run.AnalyticsFaults("game_completed_easy"), std::vector<std::string>{}) << run.Summary();
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(run.savePoint, 7);
    EXPECT_EQ(run.rifle, 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, AutoplayRunTest, ::testing::Values(1, 2, 3));

TEST(AutoplayRun, HardModeRecordsTheHardCompletion) {
    const AutoplayRun run = RunAutoplay(4, /*hard=*/true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.finished) << run.Summary();
    EXPECT_TRUE(run.InRouteOrder("game_completed_hard")) << run.Summary();
    EXPECT_EQ(run.Count("game_completed_easy"), 0);
    EXPECT_EQ(run.Count("game_completed"), 0);
    EXPECT_EQ(run.AnalyticsFaults("game_completed_hard"), std::vector<std::string>{}) << run.Summary();
}

}  // namespace
