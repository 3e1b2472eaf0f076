// The ad service's settings as the command line gives them.
#include <gtest/gtest.h>

#include "host/ads/AdSettings.h"

namespace hp {
namespace {

// The two full texts together use all nine keys: three in the first, the other six in the second.
TEST(AdSettings, ReadsEveryKeyAndKeepsTheDefaultsOfTheOthers) {
    std::string err;
    auto s = AdSettings::Parse("fill=0.8,latency=1.5,close-after=5", &err);
    ASSERT_TRUE(s) << err;
    EXPECT_DOUBLE_EQ(s->fill, 0.8);
    EXPECT_DOUBLE_EQ(s->latency, 1.5);
    EXPECT_DOUBLE_EQ(s->closeAfter, 5);
    // Compared with a default-built object, so the test holds when the default value changes.
    EXPECT_DOUBLE_EQ(s->countdown, AdSettings{}.countdown);
    EXPECT_FALSE(s->seed);

    s = AdSettings::Parse("fail-next=3,fail-show=1,countdown=0,reward-after=20,reward=late,seed=7", &err);
    ASSERT_TRUE(s) << err;
    EXPECT_EQ(s->failNext, 3);
    EXPECT_EQ(s->failShow, 1);
    EXPECT_DOUBLE_EQ(s->countdown, 0);
    EXPECT_DOUBLE_EQ(s->rewardAfter, 20);
    EXPECT_EQ(s->reward, RewardMode::AfterDismissal);
    EXPECT_EQ(s->seed, 7u);

    // An empty text is valid and means all defaults, whereas an empty entry beside others, as in
    // ",fill=1", is refused.
    s = AdSettings::Parse("", &err);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->fill, AdSettings{}.fill);
    EXPECT_LT(s->closeAfter, 0) << "by default the player closes the ad";
}

// The message quotes just the faulty entry: "fill=1,speed=2" complains of speed=2 alone. For an
// empty entry there is nothing to quote, so the whole text appears.
TEST(AdSettings, ABadSettingSaysWhichOneAndWhatWasExpected) {
    struct Case {
        const char* text;
        const char* message;
    };
    // NaN compares false with both bounds, so a check for "below 0 or above 1" would let it in.
    // 2.5 must be refused, not cut to 2, and the long seed exceeds 32 bits.
    const Case cases[] = {
        {"fill=1.5", "--ads fill=1.5: expected a number from 0 to 1"},
        {"fill=nan", "--ads fill=nan: expected a number from 0 to 1"},
        {"latency=-1", "--ads latency=-1: expected seconds from 0 to 3600"},
        {"fail-next=2.5", "--ads fail-next=2.5: expected a whole number from 0 to 1000000"},
        {"reward=maybe", "--ads reward=maybe: expected yes, no or late"},
        {"fill=1,speed=2",
         "--ads speed=2: unknown setting (one of fill, fail-next, latency, fail-show, "
         "countdown, reward-after, reward, close-after, seed)"},
        {"fill", "--ads fill: expected key=value"},
        {",fill=1", "--ads ,fill=1: an empty setting (two commas in a row, or one at the start)"},
        {"seed=99999999999", "--ads seed=99999999999: expected a whole number from 0 to 4294967295"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left from the one before cannot satisfy the
        // comparison.
        std::string err;
        EXPECT_FALSE(AdSettings::Parse(c.text, &err)) << c.text;
        EXPECT_EQ(err, c.message);
    }
}

}  // namespace
}  // namespace hp
