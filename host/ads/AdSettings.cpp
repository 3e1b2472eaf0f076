/*
 * Turns the text of the `--ads` option into an AdSettings. Parse walks the comma-separated items
 * once, splits each at its first '=' and hands the value to Number or Whole, then to a range check
 * for that key. Settings build up in a local copy that starts from the defaults, so a bad item
 * yields no settings at all rather than half of them, and a key given twice keeps its later value.
 */
#include "host/ads/AdSettings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hp {
namespace {

// The whole text must be a finite number: strtod stops at the first character it cannot use, so
// "1.5x" fails the end check, while "inf" and "nan" parse but are refused by isfinite.
std::optional<double> Number(std::string_view v) {
    if (v.empty()) return std::nullopt;
    // strtod needs a terminating zero, which a string_view into the middle of the option text does
    // not have.
    std::string s(v);
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// from_chars takes no leading space or '+', reports empty and overflowing text through `ec`, and
// leaves `p` short of the end for text such as "12a".
std::optional<long long> Whole(std::string_view v) {
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

}  // namespace

const char* AdSettings::Help() {
    return "ad service settings, comma-separated key=value: fill=P (0..1, chance a load fills; default "
           "0.9), fail-next=N (the next N loads fail), latency=S (seconds a load takes; 1), "
           "fail-show=N (the next N shows fail), countdown=S (seconds before an interstitial can be "
           "closed; 5), reward-after=S (seconds of a rewarded video; 15), reward=yes|no|late, "
           "close-after=S (the ad closes itself after S seconds; default: the player closes it), "
           "seed=N";
}

std::optional<AdSettings> AdSettings::Parse(std::string_view text, std::string* error) {
    AdSettings s;
    auto fail = [&](std::string_view item, const std::string& what) -> std::optional<AdSettings> {
        if (error) *error = "--ads " + std::string(item) + ": " + what;
        return std::nullopt;
    };
    size_t pos = 0;
    // In "fill=0.8,latency=2" the first comma is at 8, so the next item starts at 9 and runs to
    // the end at 18, where the loop breaks.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) {
            // Empty text and one trailing comma are accepted: "fill=1," leaves an empty item that
            // ends at the text's end.
            if (comma == text.size()) break;
            return fail(text, "an empty setting (two commas in a row, or one at the start)");
        }
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) return fail(item, "expected key=value");
        const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        // Writes `out` only after the range check. Zero is allowed, so close-after=0 differs from
        // the default of -1, which cannot be typed because negatives are refused.
        auto seconds = [&](double& out) {
            auto n = Number(value);
            if (!n || *n < 0 || *n > 3600) return false;
            out = *n;
            return true;
        };
        // The upper bound keeps the cast to int from overflowing.
        auto count = [&](int& out) {
            auto n = Whole(value);
            if (!n || *n < 0 || *n > 1000000) return false;
            out = static_cast<int>(*n);
            return true;
        };
        if (key == "fill") {
            auto n = Number(value);
            if (!n || *n < 0 || *n > 1) return fail(item, "expected a number from 0 to 1");
            s.fill = *n;
        } else if (key == "fail-next") {
            if (!count(s.failNext)) return fail(item, "expected a whole number from 0 to 1000000");
        } else if (key == "latency") {
            if (!seconds(s.latency)) return fail(item, "expected seconds from 0 to 3600");
        } else if (key == "fail-show") {
            if (!count(s.failShow)) return fail(item, "expected a whole number from 0 to 1000000");
        } else if (key == "countdown") {
            if (!seconds(s.countdown)) return fail(item, "expected seconds from 0 to 3600");
        } else if (key == "reward-after") {
            if (!seconds(s.rewardAfter)) return fail(item, "expected seconds from 0 to 3600");
        } else if (key == "close-after") {
            if (!seconds(s.closeAfter)) return fail(item, "expected seconds from 0 to 3600");
        } else if (key == "reward") {
            if (value == "yes")
                s.reward = RewardMode::AtCountdownEnd;
            else if (value == "no")
                s.reward = RewardMode::Never;
            else if (value == "late")
                s.reward = RewardMode::AfterDismissal;
            else
                return fail(item, "expected yes, no or late");
        } else if (key == "seed") {
            auto n = Whole(value);
            // The range is checked on the wider type first; casting straight away would wrap
            // 4294967296 to seed 0.
            if (!n || *n < 0 || *n > std::numeric_limits<uint32_t>::max())
                return fail(item, "expected a whole number from 0 to 4294967295");
            s.seed = static_cast<uint32_t>(*n);
        } else {
            return fail(item,
                        "unknown setting (one of fill, fail-next, latency, fail-show, countdown, "
                        "reward-after, reward, close-after, seed)");
        }
        if (comma == text.size()) break;
    }
    return s;
}

}  // namespace hp
