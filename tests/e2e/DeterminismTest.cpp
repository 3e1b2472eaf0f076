// A headless run is a repeatable scenario: the scripted mission played twice with the same seed
// and input writes the same trace, line for line (the enemy fighters' and the
// auto-aim's decisions included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Executable.h"
#include "unit/TempDir.h"

namespace {

using hp::e2e::Exec;

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Determinism, TheScriptedMissionTracesTheSameTwice) {
    TempDir a, b;
    auto run = [](const TempDir& dir) {
        const std::string trace = (dir / "trace.jsonl").string();
        auto r = Exec(
            "--headless --scene menu --frames 4680 --seed 7 --ads fill=0 --trace-ai --trace-aim --data-dir " +
            dir.Path().string() + " --trace " + trace +
            " --input " HP_TEST_DATA "/mission/new-game-to-menu.json");
        EXPECT_EQ(r.status, 0) << r.err;
        return TempDir::Read(trace);
    };
    // The two runs share nothing but the executable, so they may as well run side by side.
    auto first = std::async(std::launch::async, run, std::cref(a));
    const std::string second = run(b);
    const std::string one = first.get();

    const auto lines = SplitLines(one);
    const auto scenes = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("\"kind\":\"scene\"") != std::string::npos;
    });
    ASSERT_GE(scenes, 5) << "the run should have played the mission through its scenes";
    if (Fnv1a(one) == Fnv1a(second)) return;
    const auto other = SplitLines(second);
    size_t i = 0;
    while (i < lines.size() && i < other.size() && lines[i] == other[i]) ++i;
    ADD_FAILURE() << "the traces part at line " << i + 1 << ":\n  " << (i < lines.size() ? lines[i] : "(end)")
                  << "\n  " << (i < other.size() ? other[i] : "(end)");
}

}  // namespace
