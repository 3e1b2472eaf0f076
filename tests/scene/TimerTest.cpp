// The defeat countdown: its text, the game-over switch at 0 and the restart on every showing.
#include <gtest/gtest.h>

#include <string>

#include "NewScripts/Timer.h"
#include "platform/Ui.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Runs a countdown from 15 seconds frame by frame and reads back its remaining time, its text and
// which objects are active. Each test starts from a freshly loaded scene in which no frame has
// been stepped. StepTo works out the frames from the time still left, so it can only move the
// count down from where it stands.
constexpr const char* kScene = R"({"objects": [
    {"name": "Defeat", "children": [
        {"name": "TimerPanel", "components": [{"type": "Image"}]},
        {"name": "Count", "components": [{"type": "Text", "text": "?"},
            {"type": "Timer", "timerPanel": {"ref": "/Defeat/TimerPanel"},
             "gameOverText": {"ref": "/Defeat/GameOver"}}]},
        {"name": "GameOver", "components": [{"type": "Text", "text": "Game over"}]}]}
]})";

class TimerTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        Load(kScene);
    }
    Timer& Count() { return *Obj("/Defeat/Count")->GetComponent<Timer>(); }
    std::string Shown() { return Obj("/Defeat/Count")->GetComponent<Text>()->GetText(); }
    // Frames until the count has `left` seconds, at 60 frames a second.
    void StepTo(float left) { Step(static_cast<int>((Count().time - left) * 60.0f + 0.5f)); }
};

TEST_F(TimerTest, ShowsTheNearestWholeSecondAndNoDigitForZero) {
    // The scene data does not mark GameOver inactive and no frame has run, so loading alone must
    // already have hidden it.
    EXPECT_FALSE(Obj("/Defeat/GameOver")->ActiveSelf());
    EXPECT_TRUE(Obj("/Defeat/TimerPanel")->ActiveSelf());
    struct Case {
        float left;
        const char* text;
    };
    // From 15 s, reaching 14.6 takes 24 frames. The cases run in falling order because the count
    // is not reset between them.
    for (Case c : {Case{14.6f, "15 ..."}, Case{7.4f, "7 ..."}, Case{0.6f, "1 ..."}, Case{0.4f, " ..."}}) {
        StepTo(c.left);
        EXPECT_NEAR(Count().time, c.left, 1e-3f);
        EXPECT_EQ(Shown(), c.text) << c.left << " s left";
        EXPECT_TRUE(Count().started);
    }
}

TEST_F(TimerTest, AtZeroTheGameOverTextReplacesTheCount) {
    // 15 s is 900 frames, so 899 leave about a sixtieth of a second. Two more frames leave one to
    // spare for rounding in the summed time.
    Step(899);
    ASSERT_TRUE(Count().started);
    Step(2);
    EXPECT_FALSE(Count().started);
    EXPECT_EQ(Count().time, 0.0f);
    EXPECT_FALSE(Obj("/Defeat/TimerPanel")->ActiveSelf());
    EXPECT_TRUE(Obj("/Defeat/GameOver")->ActiveSelf());
    EXPECT_EQ(Shown(), " ...");
    ClearTrace();
    Step(60);  // stopped: no more counting and no new text
    EXPECT_EQ(Count().time, 0.0f);
    EXPECT_TRUE(Trace("text").empty());
}

TEST_F(TimerTest, ShowingItAgainRestartsAtFifteen) {
    StepTo(7.0f);
    Obj("/Defeat")->SetActive(false);
    Step(30);
    EXPECT_NEAR(Count().time, 7.0f, 1e-3f);  // hidden, it does not count
    Obj("/Defeat")->SetActive(true);
    // Checked before any frame, so the activation itself must reset the time.
    EXPECT_FLOAT_EQ(Count().time, 15.0f);
    Step();
    EXPECT_EQ(Shown(), "15 ...");
    EXPECT_TRUE(Count().started);
}

}  // namespace
}  // namespace hp::test
