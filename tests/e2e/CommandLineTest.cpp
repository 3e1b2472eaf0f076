// The executable as a player or a script runs it: exit statuses, one-line errors, the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/Executable.h"
#include "unit/TempDir.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::Lines;
using hp::e2e::RunResult;

// Starts the executable through Exec and checks what a calling script can rely on: its exit
// status, its stderr and the JSON lines that --trace - puts on stdout, which Lines parses. Two
// tests compare the demo scene's log lines with exact lists, one feeds in bad arguments and
// content, and the last removes the display variables from this process's environment and puts
// them back. CountLines counts newline characters, so a last line without one is not counted.
int CountLines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(CommandLine, DemoRunPrintsSceneAndLogLinesAsJson) {
    TempDir tmp;  // its own: the suites of several builds may run at once
    RunResult r = Exec("--headless --scene demo --frames 120 --trace - --data-dir " + tmp.Path().string());
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    // Fatal, because lines[0] below would be undefined on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["kind"], "scene");
    EXPECT_EQ(lines[0]["name"], "demo");
    std::vector<std::string> logs;
    for (auto& l : lines) {
        // Checked before l["kind"] is read: on a non-const JSON object, operator[] adds a missing
        // key as null and would hide its absence.
        EXPECT_TRUE(l.contains("frame") && l.contains("time") && l.contains("kind"));
        if (l["kind"] == "log") logs.push_back(l["text"]);
    }
    // The ticks come 30 frames apart, at 31, 61 and 91; a fourth at that spacing would fall on
    // frame 121, past the 120 frames run. The comparison also fixes the order of the delayed call
    // and the message between ticks 2 and 3.
    std::vector<std::string> want = {"demo: started in scene demo",
                                     "demo: tick 1 at frame 31",
                                     "demo: tick 2 at frame 61",
                                     "demo: delayed call after 1 s",
                                     "demo: message received: hello from the ticker",
                                     "demo: tick 3 at frame 91"};
    EXPECT_EQ(logs, want);
}

TEST(CommandLine, HeadlessSecondsCountFixedFrameStepsSoARunRepeats) {
    TempDir tmp;
    // 1.2 s at 60 frames a second is 72 frames, however fast the machine runs them.
    RunResult r =
        Exec("--headless --scene demo --seconds 1.2 --fps 60 --trace - --data-dir " + tmp.Path().string());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> logs;
    uint64_t lastFrame = 0;
    for (auto& l : Lines(r.out)) {
        lastFrame = std::max<uint64_t>(lastFrame, l["frame"].get<uint64_t>());
        if (l["kind"] == "log") logs.push_back(l["text"]);
    }
    // The list of the 120-frame run without its last entry, since tick 3 at frame 91 lies beyond
    // 72 frames.
    std::vector<std::string> want = {"demo: started in scene demo", "demo: tick 1 at frame 31",
                                     "demo: tick 2 at frame 61", "demo: delayed call after 1 s",
                                     "demo: message received: hello from the ticker"};
    EXPECT_EQ(logs, want);
    // An upper bound and not an equality, because only frames that wrote a trace line are seen
    // here.
    EXPECT_LE(lastFrame, 72u);
}

TEST(CommandLine, BadUsageAndBadContentExitTwoWithOneLine) {
    namespace fs = std::filesystem;
    fs::path content = fs::temp_directory_path() / ("hp_e2e_content_" + std::to_string(::getpid()));
    fs::create_directories(content / "scenes");
    // The component type is unknown on purpose; the last case expects the error to give the file
    // and the JSON path to it.
    std::ofstream(content / "scenes" / "broken.json")
        << R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})";
    // The entry has a frame but no type, so the message must point at element /0.
    std::ofstream(content / "bad-input.json") << R"([{"frame": 3}])";
    struct Case {
        std::string args;
        // A fragment looked for anywhere in stderr, enough to show that the error names the
        // offending argument or place.
        std::string mustContain;
    };
    // Some arguments are fine alone and wrong only together or without a partner: --frames with
    // --seconds, or --screenshot without --at-frame.
    const Case cases[] = {
        {"--scene no-such-scene --headless", "no such scene"},
        {"--scene ../x --headless", "not a scene name"},
        {"--headless --frames -3", "--frames"},
        {"--headless --no-such-flag", "no-such-flag"},
        {"--headless --frames 1 --seconds 1", "excludes"},
        {"--headless --window 640by480", "--window 640by480"},
        {"--headless --screenshot x.png", "--at-frame"},
        {"--headless --frames 2 --input " + (content / "bad-input.json").string(),
         "bad-input.json: /0: missing \"type\""},
        {"--headless --content " + content.string() + " --scene broken",
         "broken.json: /objects/0/components/0/type: unknown component type \"Nope\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Exec(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.mustContain), std::string::npos) << r.err;
    }
    // The loop uses only EXPECT checks, so a failing case does not return early and the folder is
    // still removed.
    fs::remove_all(content);
}

TEST(CommandLine, WithoutADisplayAWindowRunStopsWithOneLineSuggestingHeadless) {
    // The run inherits this process's environment: take the display away for it.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // Copied into a string before unsetenv, after which the pointer from getenv may no longer be
    // valid.
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    RunResult r = Exec("--scene demo --frames 1");
    // Restored before the checks, for the tests that follow in this process. A variable that was
    // unset or empty stays unset.
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    // Status 1, not the 2 of bad usage: the command line is well formed and it is the surroundings
    // that lack a display.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

}  // namespace
