#pragma once
// How the offline ad service behaves: how often loads fill and how long they take, which shows
// fail, and how a shown ad ends. Set from `--ads k=v,...` or by tests; never random unless a
// fill below 1 asks for it (then seeded).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hp {

enum class RewardMode {
    AtCountdownEnd,  // the reward is earned when the video's countdown ends, before the close
    Never,           // the video ends without a reward
    AfterDismissal,  // earned at the countdown's end but reported after the dismissal
};

struct AdSettings {
    double fill = 0.9;          // chance that a load fills (0..1), after fail-next is used up
    int failNext = 0;           // the next N loads fail whatever the fill
    double latency = 1.0;       // real seconds a load takes
    int failShow = 0;           // the next N shows fail
    double countdown = 5.0;     // real seconds before an interstitial can be closed
    double rewardAfter = 15.0;  // real seconds of a rewarded video before its reward
    RewardMode reward = RewardMode::AtCountdownEnd;
    double closeAfter = -1;        // >= 0: the ad closes itself this many real seconds after it shows
    std::optional<uint32_t> seed;  // of the fill draws; the game's seed when not given

    // "fill=0.8,latency=1.5,close-after=5". On a bad text, none and `error` says what and where.
    static std::optional<AdSettings> Parse(std::string_view text, std::string* error);
    // The keys and their meaning, for --help.
    static const char* Help();
};

}  // namespace hp
