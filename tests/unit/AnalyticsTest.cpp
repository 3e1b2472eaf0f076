/*
 * Checks the analytics service from the game's side: the event names, the lines appended to
 * analytics.jsonl, the matching trace lines, and the calls that must be ignored or refused. The
 * service is one per process, so tests start it themselves and the fixture shuts it down around
 * them. Most tests pair a temporary folder with a trace capture, record events through the static
 * Analytics calls, then compare both outputs. The file may be absent while tracing goes on, so the
 * two are checked separately.
 */
#include "platform/Analytics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "host/analytics/JsonlAnalytics.h"
#include "unit/TempDir.h"
#include "unit/TraceCapture.h"

using hp::Analytics;
using hp::AnalyticsEvent;

namespace {

// Shuts down before each test as well as after, since another test in the same process may have
// left the service running. This relies on ShutdownAnalytics being callable when nothing is
// running.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { hp::ShutdownAnalytics(); }
    void TearDown() override { hp::ShutdownAnalytics(); }
};

// Parsing throws on a line that is not complete JSON, so reading the file back also checks its
// format. An empty file gives an empty list.
std::vector<nlohmann::json> FileLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::istringstream in(TempDir::Read(file));
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::vector<std::string> Events(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> out;
    // A line without an "event" key becomes "?", which shows up in the failed comparison instead
    // of throwing.
    for (const auto& l : lines) out.push_back(l.value("event", "?"));
    return out;
}

}  // namespace

// The class only holds names; these checks stop the build if it ever becomes something that can be
// created.
static_assert(std::is_abstract_v<AnalyticsEvent>);
static_assert(!std::is_default_constructible_v<AnalyticsEvent>);

TEST(AnalyticsEventTest, NamesAreTheGamesOwnInDeclarationOrder) {
    // Paired by index with `expected`, so a new event needs an entry at the same position in both
    // lists. The texts are what ends up in the file, so renaming one changes the recorded data.
    const std::string_view names[] = {
        AnalyticsEvent::START,
        AnalyticsEvent::LOAD_PORT,
        AnalyticsEvent::SECTOR_0_REACHED,
        AnalyticsEvent::SECTOR_1_REACHED,
        AnalyticsEvent::SECTOR_2_REACHED,
        AnalyticsEvent::SPRINGBOARD,
        AnalyticsEvent::SECTOR_3_REACHED,
        AnalyticsEvent::SECTOR_4_REACHED,
        AnalyticsEvent::SECTOR_5_REACHED,
        AnalyticsEvent::GAME_COMPLETED,
        AnalyticsEvent::GAME_COMPLETED_HARD,
        AnalyticsEvent::GAME_COMPLETED_EASY,
        AnalyticsEvent::GAME_SELECTED_HARD,
        AnalyticsEvent::GAME_SELECTED_EASY,
        AnalyticsEvent::GET_IN_CAR,
        AnalyticsEvent::GET_OUT_CAR,
        AnalyticsEvent::HIT_CAR,
        AnalyticsEvent::STOP_CAR,
        AnalyticsEvent::IN_DIALOGUE,
        AnalyticsEvent::DIALOGUE_CLICK,
        AnalyticsEvent::FIND_RIFLE,
        AnalyticsEvent::TAKE_RIFLE,
        AnalyticsEvent::CRASH_MAN,
        AnalyticsEvent::CRASH_WALL,
        AnalyticsEvent::DROP_CONTAINER,
    };
    const char* expected[] = {"start",
                              "load_port",
                              "sector_0_reached",
                              "sector_1_reached",
                              "sector_2_reached",
                              "springboard",
                              "sector_3_reached",
                              "sector_4_reached",
                              "sector_5_reached",
                              "game_completed",
                              "game_completed_hard",
                              "game_completed_easy",
                              "game_selected_hard",
                              "game_selected_easy",
                              "get_in_car",
                              "get_out_car",
                              "hit_car",
                              "stop_car",
                              "in_dialogue",
                              "dialogue_click",
                              "find_rifle",
                              "take_rifle",
                              "crash_man",
                              "crash_wall",
                              "drop_container"};
    // Stops here on unequal lengths, as the loop would otherwise read past the shorter list.
    ASSERT_EQ(std::size(names), std::size(expected));
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(names[i], expected[i]) << i;
}

TEST_F(AnalyticsTest, CallsBeforeTheServiceStartsAreIgnored) {
    TempDir dir;
    TraceCapture trace;
    Analytics::RecordEvent(AnalyticsEvent::START);
    // Before the start even an empty name passes silently; once the service runs, the same call
    // logs a warning.
    Analytics::RecordEvent("");
    EXPECT_TRUE(trace.lines.empty());

    ASSERT_TRUE(hp::InitAnalytics(dir.Path()));
    Analytics::RecordEvent(AnalyticsEvent::SECTOR_0_REACHED);
    hp::ShutdownAnalytics();
    Analytics::RecordEvent(AnalyticsEvent::SECTOR_1_REACHED);  // after shutdown: ignored again
    // Only the event recorded between start and shutdown may appear, in the file and in the trace
    // alike.
    EXPECT_EQ(Events(FileLines(dir / "analytics.jsonl")), std::vector<std::string>{"sector_0_reached"});
    EXPECT_EQ(trace.Of("analytics").size(), 1u);
}

TEST_F(AnalyticsTest, EachEventIsOneJsonLineAppendedAndTraced) {
    TempDir dir;
    // A line already in the file proves that starting the service appends and does not truncate.
    TempDir::Write(dir / "analytics.jsonl", "{\"event\":\"earlier run\"}\n");
    TraceCapture trace;
    ASSERT_TRUE(hp::InitAnalytics(dir.Path()));
    Analytics::RecordEvent(AnalyticsEvent::START);
    Analytics::RecordEvent("dialogue_click");
    Analytics::RecordEvent("dialogue_click");       // repeats are recorded each time
    // Written raw, the newline would split this entry over two lines and the quotes would break
    // the JSON.
    Analytics::RecordEvent("scene \"binding\"\n");  // a name from a scene binding, escaped as JSON

    // Read while the service is still running, so each event has to reach the file without waiting
    // for shutdown.
    auto lines = FileLines(dir / "analytics.jsonl");
    EXPECT_EQ(Events(lines), (std::vector<std::string>{"earlier run", "start", "dialogue_click",
                                                       "dialogue_click", "scene \"binding\"\n"}));
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i]["utc"].is_string());
        EXPECT_TRUE(lines[i]["frame"].is_number());
    }
    EXPECT_EQ(Events(trace.Of("analytics")),
              (std::vector<std::string>{"start", "dialogue_click", "dialogue_click", "scene \"binding\"\n"}));
}

TEST_F(AnalyticsTest, AnEmptyNameIsRefusedWithALogLine) {
    TempDir dir;
    TraceCapture trace;
    ASSERT_TRUE(hp::InitAnalytics(dir.Path()));
    Analytics::RecordEvent("");
    // The refused event leaves nothing in either output; the warning is its only sign.
    EXPECT_TRUE(FileLines(dir / "analytics.jsonl").empty());
    EXPECT_TRUE(trace.Of("analytics").empty());
    ASSERT_EQ(trace.Of("log").size(), 1u);
    EXPECT_EQ(trace.Of("log")[0]["level"], "warning");
}

TEST_F(AnalyticsTest, WithoutAFileEventsAreStillTraced) {
    TempDir dir;
    TraceCapture trace;
    hp::InitAnalyticsWithoutFile();
    // Running without a file counts as initialised, so this state differs from the silent one
    // before the start.
    EXPECT_TRUE(hp::AnalyticsInitialised());
    Analytics::RecordEvent(AnalyticsEvent::TAKE_RIFLE);
    EXPECT_EQ(Events(trace.Of("analytics")), std::vector<std::string>{"take_rifle"});

    // A folder where the file cannot be made: a log line, and the service still traces.
    trace.Clear();
    // False tells of the missing file, not of a stopped service. The parent folder "missing" does
    // not exist, and the call comes while the file-less service is still running.
    EXPECT_FALSE(hp::InitAnalytics(dir / "missing" / "deeper"));
    EXPECT_EQ(trace.Of("log").size(), 1u);
    Analytics::RecordEvent(AnalyticsEvent::FIND_RIFLE);
    // The trace was cleared above, so this lone event must have come after the failed start.
    EXPECT_EQ(Events(trace.Of("analytics")), std::vector<std::string>{"find_rifle"});
}
