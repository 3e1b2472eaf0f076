// Bad command lines and content, run as a player would: each ends at once with its status and
// one line on stderr; none hangs, crashes or passes silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/Executable.h"

namespace {

using hp::e2e::Exec;
using hp::e2e::RunResult;

// Runs the built executable with arguments or content it must refuse, then with values at the edge
// of what it accepts. The fixture gives each test a scratch folder with a content tree, which
// Write fills before Exec starts the program, and which also holds the data folder the runs are
// pointed at. The refusals are a table walked by one loop that checks exit status, the start of
// stderr and its number of lines; the accepted values need only exit with status 0.
class BadInputRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // reuse the name, so each relies on TearDown having emptied it.
        _dir = std::filesystem::temp_directory_path() / ("hp_e2e_bad_" + std::to_string(::getpid()));
        // An ofstream does not create missing folders, so the scene files need this tree before
        // Write is called.
        std::filesystem::create_directories(_dir / "content/scenes");
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }
    // Returns the full path, ready to be put on a command line. The temporary stream closes at the
    // end of its statement, so the text is on disk before a run reads it.
    std::string Write(const std::string& name, const std::string& text) {
        auto p = _dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::filesystem::path _dir;
};

TEST_F(BadInputRun, EachIsRefusedWithItsStatusAndOneLine) {
    // 1e999 is valid JSON grammar but beyond the largest double, about 1.8e308, so the refusal
    // must come from the number's size and not from the syntax.
    const std::string input = Write("far.json", R"([{"frame": 1e999, "type": "key", "key": "w"}])");
    Write("content/scenes/huge.json", R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})");
    Write("content/scenes/unwired.json",
          R"({"objects": [{"name": "F", "components": [{"type": "ScreenFader"}]}]})");
    const std::string content = " --content " + (_dir / "content").string();
    struct Case {
        std::string args;
        int status;
        // Only the start of the expected message, so an entry may stop before the full text ends.
        std::string line;
    };
    // The large numbers probe different limits: 9223372036854775807 still fits a signed 64-bit
    // integer and must fail the range check, while the 23-digit one fits no 64-bit type. The width
    // 4294967312 is 2^32 + 16, which cut to 32 bits would become an acceptable 16. Status 2 goes
    // with refused arguments and content, 1 with a trace that could not be written.
    const Case cases[] = {
        {"--seconds nan", 2, "harbor-patrol: --seconds: expected a number from 0 to 1000000000, got nan"},
        {"--seconds inf", 2, "harbor-patrol: --seconds: expected a number from 0 to 1000000000, got inf"},
        {"--seconds 1e308", 2, "harbor-patrol: --seconds: expected a number from 0 to 1000000000, got 1e308"},
        {"--frames 10 --fps nan", 2, "harbor-patrol: --fps: expected a number from 1 to 1000, got nan"},
        {"--frames 10 --fps 0x10", 2, "harbor-patrol: --fps: expected a number from 1 to 1000, got 0x10"},
        {"--frames 99999999999999999999999", 2,
         "harbor-patrol: --frames: expected a whole number from 0 to 1000000000000, got "
         "99999999999999999999999"},
        {"--frames 9223372036854775807", 2, "harbor-patrol: --frames: expected a whole number from 0 to"},
        {"--frames -1", 2,
         "harbor-patrol: --frames: expected a whole number from 0 to 1000000000000, got -1"},
        {"--frames 10 --window 4294967312x720", 2,
         "harbor-patrol: --window 4294967312x720: expected WIDTHxHEIGHT, each 16 to 16384"},
        {"--frames 10 --window 640x99999999999999999999", 2,
         "harbor-patrol: --window 640x99999999999999999999: expected WIDTHxHEIGHT, each 16 to 16384"},
        {"--frames 10 --window 640x480x2", 2, "harbor-patrol: --window 640x480x2: expected WIDTHxHEIGHT"},
        {"--frames 10 --window 15x480", 2, "harbor-patrol: --window 15x480: expected WIDTHxHEIGHT"},
        {"--frames 10 --window 640x+480", 2, "harbor-patrol: --window 640x+480: expected WIDTHxHEIGHT"},
        {"--frames 10 --trace /dev/full", 1,
         "harbor-patrol: --trace /dev/full: could not be written (No space left on device)"},
        {"--frames 10 --input /dev/zero", 2,
         "harbor-patrol: /dev/zero: /: larger than 16 MiB, expected a smaller input timeline"},
        {"--frames 10 --input " + input, 2,
         "harbor-patrol: " + input + ": /0/frame: the number 1e999 is out of range"},
        {"--frames 10 --scene huge" + content, 2,
         "harbor-patrol: " + (_dir / "content/scenes/huge.json").string() +
             ": /objects/0/position/0: the number 1e999 is out of range"},
        {"--frames 10 --scene unwired" + content, 2,
         "harbor-patrol: " + (_dir / "content/scenes/unwired.json").string() +
             ": /objects/0/components/0: \"F\" has a ScreenFader, which needs an Image on the same object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Cases that name their own scene keep it; the rest get demo, so that the argument under
        // test is the only thing wrong.
        const std::string scene = c.args.find("--scene") == std::string::npos ? " --scene demo" : "";
        RunResult r = Exec("--headless" + scene + " --data-dir " + (_dir / "data").string() + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        // Exactly one newline rules out both extra output and a message without a line end.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(BadInputRun, NumbersAtTheirLimitsStillRun) {
    RunResult r =
        Exec("--headless --scene demo --frames 0 --fps 1000 --data-dir " + (_dir / "data").string());
    EXPECT_EQ(r.status, 0) << r.err;
    // 0.05 s at 1 frame a second is a twentieth of a frame, a length that must still end normally.
    r = Exec("--headless --scene demo --seconds 0.05 --fps 1 --data-dir " + (_dir / "data").string());
    EXPECT_EQ(r.status, 0) << r.err;
    // The widest and the lowest window allowed, in one size.
    r = Exec("--headless --scene demo --frames 1 --window 16384x16 --data-dir " + (_dir / "data").string());
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
