/*
 * Checks the device layer through its visible effects: trace entries, captured stderr, folders on
 * disk and the command line a browser opener receives. The opener is replaced by a small script
 * found through a swapped PATH, which reports back over a named pipe. The headless flag and the
 * quit request outlive a single call, so the fixture resets both around its tests. Environment
 * changes are scoped objects, so a variable gets its old value back when its block ends, even
 * after a failed assertion.
 */
#include "platform/Device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "host/device/DataDir.h"
#include "host/device/Device.h"
#include "unit/TempDir.h"
#include "unit/TraceCapture.h"

using hp::Debug;
using hp::Device;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : _name(name) {
        // The old value is copied into a string at once, because the pointer from getenv may go
        // stale when setenv changes the same variable.
        if (const char* old = getenv(name)) _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        // A variable that was set but empty is put back as empty, and one that was absent is
        // removed again; the optional keeps the two cases apart.
        if (_old)
            setenv(_name.c_str(), _old->c_str(), 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::optional<std::string> _old;
};

// Puts the process into headless mode with no quit pending, before and after each test, so a test
// that turns headless off cannot make a later one start a real browser.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        hp::SetDeviceHeadless(true);
        hp::ResetQuitRequest();
    }
    void TearDown() override {
        hp::SetDeviceHeadless(true);
        hp::ResetQuitRequest();
    }
};

// A stand-in xdg-open that writes its argument count and first argument to `log`, a pipe the
// test reads (so it waits for the line itself, not for a guessed time).
void WriteFakeOpener(const fs::path& bin, const fs::path& log) {
    fs::create_directories(bin);
    fs::path script = bin / "xdg-open";
    // The argument count comes first, so an address split in two would show as 2|. The script
    // needs nothing from PATH but itself: the shell is named by its full path and printf is
    // normally built into it. The log path stands in single quotes, so it must not contain one.
    TempDir::Write(script, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
}

// The reading end of a named pipe at `path`; opened for writing too, so it never reads as
// closed between two openers.
class LinePipe {
public:
    explicit LinePipe(const fs::path& path) {
        // If the pipe cannot be made, _fd stays -1 and WaitForLines returns an empty text at once
        // instead of waiting.
        if (::mkfifo(path.c_str(), 0600) == 0) _fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    }
    ~LinePipe() {
        if (_fd >= 0) ::close(_fd);
    }
    // What arrived once `lines` lines have, or after ten seconds.
    std::string WaitForLines(size_t lines) {
        // The deadline is fixed before the loop, and each poll gets just the time left, so text
        // arriving in pieces cannot stretch the wait past ten seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (_fd >= 0 && static_cast<size_t>(std::count(_text.begin(), _text.end(), '\n')) < lines) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[512];
            const ssize_t n = ::read(_fd, buf, sizeof buf);
            // A read may end in the middle of a line, so pieces are joined and the loop counts
            // newlines in the whole text. The text also stays for later calls, whose line count
            // therefore includes earlier lines.
            if (n > 0) _text.append(buf, static_cast<size_t>(n));
        }
        return _text;
    }

private:
    int _fd = -1;
    std::string _text;
};

}  // namespace

TEST_F(DeviceTest, DebugLogGoesToTheTraceWithItsLevelAndEscapedToStderr) {
    TraceCapture trace;
    testing::internal::CaptureStderr();
    Debug::Log("No waypoints assigned!");
    Debug::LogWarning("No Ads");
    // Holds a newline and a terminal sequence that clears the screen: printed raw, it would wipe
    // earlier output and leave a forged line.
    Debug::LogError("Corrupt preference file for VAN_pos\n\x1b[2Jfake line");
    std::string err = testing::internal::GetCapturedStderr();

    auto logs = trace.Of("log");
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0]["level"], "info");
    EXPECT_EQ(logs[0]["text"], "No waypoints assigned!");
    EXPECT_EQ(logs[1]["level"], "warning");
    EXPECT_EQ(logs[1]["text"], "No Ads");
    EXPECT_EQ(logs[2]["level"], "error");
    EXPECT_EQ(logs[2]["text"],
              "Corrupt preference file for VAN_pos\n\x1b[2Jfake line");  // the trace keeps it whole
    // On the terminal every message is one line and control characters cannot act.
    EXPECT_EQ(err,
              "No waypoints assigned!\n"
              "warning: No Ads\n"
              "error: Corrupt preference file for VAN_pos\\x0a\\x1b[2Jfake line\n");
}

TEST_F(DeviceTest, QuitIsRequestedAndTracedOnce) {
    TraceCapture trace;
    EXPECT_FALSE(Device::QuitRequested());
    Device::Quit();
    Device::Quit();
    EXPECT_TRUE(Device::QuitRequested());
    EXPECT_EQ(trace.Of("quit").size(), 1u);
}

TEST_F(DeviceTest, OnlyHttpAndHttpsAddressesAreOpened) {
    // Wrong schemes come first, then a missing slash or host, a leading dash that a command could
    // take for an option, and finally spaces, control bytes, DEL and bytes past ASCII.
    const std::string_view refused[] = {
        "",
        "ftp://example.com/file",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "market://details?id=com.example",
        "http:/example.com",
        "http://",
        "https:///path",
        "-https://example.com",
        " https://example.com",
        "https://example.com/a b",
        "https://example.com/\nsecond",
        "https://example.com/\x7f",
        "https://exa\xc3\xa9mple.com",
    };
    for (std::string_view url : refused) {
        // A capture of its own for each address makes the counts below belong to that address
        // alone: no url entry and one log line.
        TraceCapture trace;
        EXPECT_FALSE(Device::OpenUrl(url)) << url;
        EXPECT_TRUE(trace.Of("url").empty()) << url;
        EXPECT_EQ(trace.Of("log").size(), 1u) << url;
    }
    for (std::string_view url : {"https://play.google.com/store/apps/details?id=com.example.game",
                                 "http://example.com", "HTTPS://EXAMPLE.COM/x"}) {
        TraceCapture trace;
        EXPECT_TRUE(Device::OpenUrl(url)) << url;
        auto urls = trace.Of("url");
        ASSERT_EQ(urls.size(), 1u);
        // The trace holds the address as it was given, so the upper-case one is accepted without
        // being rewritten.
        EXPECT_EQ(urls[0]["url"], url);
        EXPECT_TRUE(trace.Of("log").empty());
    }
}

TEST_F(DeviceTest, TheBrowserGetsTheAddressAsOneArgumentAndNeverInHeadlessRuns) {
    TempDir dir;
    const fs::path log = dir / "opened.txt";
    // The pipe must exist before the opener runs: otherwise the script's append would create a
    // plain file under that name.
    LinePipe opened(log);
    WriteFakeOpener(dir / "bin", log);
    EnvVar path("PATH", (dir / "bin").c_str());
    // Shell syntax in an address must reach the browser as text, not run.
    const std::string tricky = "https://example.com/a?b=1&c=$(touch${IFS}pwned);d=`id`|e'f\"g*";

    ASSERT_TRUE(hp::DeviceHeadless());
    // Succeeds without starting the opener. Had it started, its line would also land in the pipe
    // and spoil the exact match below.
    EXPECT_TRUE(Device::OpenUrl("https://example.com/headless"));
    hp::SetDeviceHeadless(false);
    TraceCapture trace;
    EXPECT_TRUE(Device::OpenUrl(tricky));
    // One argument, character for character the address given. Waiting for the line also means the
    // script has run before the check for the file pwned.
    EXPECT_EQ(opened.WaitForLines(1), "1|" + tricky + "\n");
    EXPECT_EQ(trace.Of("url").size(), 1u);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DeviceTest, WithoutXdgOpenTheAddressIsNotOpenedAndALineSaysSo) {
    TempDir empty;
    EnvVar path("PATH", empty.Path().c_str());
    // Headless mode has to be off here, since a headless call succeeds without needing an opener.
    hp::SetDeviceHeadless(false);
    TraceCapture trace;
    EXPECT_FALSE(Device::OpenUrl("https://example.com"));
    EXPECT_TRUE(trace.Of("url").empty());
    ASSERT_EQ(trace.LogTexts().size(), 1u);
    EXPECT_NE(trace.LogTexts()[0].find("xdg-open"), std::string::npos);
}

TEST(UrlEncodeTest, PercentEncodesAllButUnreservedCharacters) {
    // Encoding goes byte by byte with upper-case hex digits: the two UTF-8 bytes C3 A9 become
    // %C3%A9. A space becomes %20, not a plus, and a plus itself becomes %2B.
    const std::pair<const char*, const char*> cases[] = {
        {"com.example.game", "com.example.game"},
        {"A-Z_a~z.0-9", "A-Z_a~z.0-9"},
        {"a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g"},
        {"100%+", "100%25%2B"},
        {"\xc3\xa9\n", "%C3%A9%0A"},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(Device::UrlEncode(in), out) << in;
}

TEST(DataDirTest, OverrideThenXdgDataHomeThenHomeAndTheFolderIsMade) {
    TempDir dir;
    EnvVar home("HOME", (dir / "home").c_str());
    {
        EnvVar xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
        // A given folder wins over XDG_DATA_HOME and is used as it is, with no harbor-patrol added
        // and with missing parents made too.
        EXPECT_EQ(hp::DataDir((dir / "given" / "deep").string()), dir / "given" / "deep");
        EXPECT_TRUE(fs::is_directory(dir / "given" / "deep"));
        EXPECT_EQ(hp::DataDir(), dir / "xdg" / "harbor-patrol");
        EXPECT_TRUE(fs::is_directory(dir / "xdg" / "harbor-patrol"));
    }
    {
        // A relative XDG_DATA_HOME counts as not set, so the folder never depends on the working
        // directory.
        EnvVar xdg("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(hp::DataDir(), dir / "home" / ".local" / "share" / "harbor-patrol");
    }
    {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(hp::DataDir(), dir / "home" / ".local" / "share" / "harbor-patrol");
        EXPECT_TRUE(fs::is_directory(dir / "home" / ".local" / "share" / "harbor-patrol"));
    }
}

TEST(DataDirTest, AFolderThatCannotBeMadeIsReported) {
    TempDir dir;
    // A plain file in the parent's place makes creation fail whatever rights the test runs with,
    // which a read-only folder would not do for root.
    TempDir::Write(dir / "file", "x");
    std::string error;
    EXPECT_FALSE(hp::DataDir((dir / "file" / "sub").string(), &error));
    EXPECT_NE(error.find((dir / "file" / "sub").string()), std::string::npos) << error;
}
