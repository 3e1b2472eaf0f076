#include "platform/Device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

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
        if (const char* old = getenv(name)) _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (_old)
            setenv(_name.c_str(), _old->c_str(), 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::optional<std::string> _old;
};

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

// A stand-in xdg-open that appends its argument count and first argument to `log`.
void WriteFakeOpener(const fs::path& bin, const fs::path& log) {
    fs::create_directories(bin);
    fs::path script = bin / "xdg-open";
    TempDir::Write(script, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
}

// The opener runs in its own process; wait (bounded) until it has written `lines` lines.
std::string WaitForLines(const fs::path& log, size_t lines) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text = TempDir::Read(log);
        if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

}  // namespace

TEST_F(DeviceTest, DebugLogGoesToTheTraceWithItsLevelAndEscapedToStderr) {
    TraceCapture trace;
    testing::internal::CaptureStderr();
    Debug::Log("No waypoints assigned!");
    Debug::LogWarning("No Ads");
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
        EXPECT_EQ(urls[0]["url"], url);
        EXPECT_TRUE(trace.Of("log").empty());
    }
}

TEST_F(DeviceTest, TheBrowserGetsTheAddressAsOneArgumentAndNeverInHeadlessRuns) {
    TempDir dir;
    const fs::path log = dir / "opened.txt";
    WriteFakeOpener(dir / "bin", log);
    EnvVar path("PATH", (dir / "bin").c_str());
    // Shell syntax in an address must reach the browser as text, not run.
    const std::string tricky = "https://example.com/a?b=1&c=$(touch${IFS}pwned);d=`id`|e'f\"g*";

    ASSERT_TRUE(hp::DeviceHeadless());
    EXPECT_TRUE(Device::OpenUrl("https://example.com/headless"));
    hp::SetDeviceHeadless(false);
    TraceCapture trace;
    EXPECT_TRUE(Device::OpenUrl(tricky));
    EXPECT_EQ(WaitForLines(log, 1), "1|" + tricky + "\n");
    EXPECT_EQ(trace.Of("url").size(), 1u);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DeviceTest, WithoutXdgOpenTheAddressIsNotOpenedAndALineSaysSo) {
    TempDir empty;
    EnvVar path("PATH", empty.Path().c_str());
    hp::SetDeviceHeadless(false);
    TraceCapture trace;
    EXPECT_FALSE(Device::OpenUrl("https://example.com"));
    EXPECT_TRUE(trace.Of("url").empty());
    ASSERT_EQ(trace.LogTexts().size(), 1u);
    EXPECT_NE(trace.LogTexts()[0].find("xdg-open"), std::string::npos);
}

TEST(UrlEncodeTest, PercentEncodesAllButUnreservedCharacters) {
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
        EXPECT_EQ(hp::DataDir((dir / "given" / "deep").string()), dir / "given" / "deep");
        EXPECT_TRUE(fs::is_directory(dir / "given" / "deep"));
        EXPECT_EQ(hp::DataDir(), dir / "xdg" / "harbor-patrol");
        EXPECT_TRUE(fs::is_directory(dir / "xdg" / "harbor-patrol"));
    }
    {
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
    TempDir::Write(dir / "file", "x");
    std::string error;
    EXPECT_FALSE(hp::DataDir((dir / "file" / "sub").string(), &error));
    EXPECT_NE(error.find((dir / "file" / "sub").string()), std::string::npos) << error;
}
