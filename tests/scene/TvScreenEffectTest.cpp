// The TV switch effect: the image opens from a line to full height (and closes again) over the
// duration in real time, paused or not, a new switch starts from its own fixed start, and a
// duration of 0 switches at once.
#include <gtest/gtest.h>

#include <string>

#include "cutscenes/TvScreenEffect.h"
#include "host/scene/Runtime.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

std::string TvScene(float duration) {
    return R"({"objects": [{"name": "Screen", "scale": [3, 2, 5]},
        {"name": "Tv", "components": [{"type": "TvScreenEffect", "imageTransform": {"ref": "/Screen"},
            "animationDuration": )" +
           std::to_string(duration) + "}]}]}";
}

class TvScreenEffectTest : public SceneFixture {
protected:
    void TearDown() override {
        Time::SetTimeScale(1);
        SceneFixture::TearDown();
    }
    TvScreenEffect& Tv() { return *Obj("/Tv")->GetComponent<TvScreenEffect>(); }
    float Height() { return Obj("/Screen")->LocalScale().y; }
};

TEST_F(TvScreenEffectTest, OpensLinearlyOverHalfASecondOfRealTimeEvenWhilePaused) {
    for (float scale : {1.0f, 0.0f}) {
        SCOPED_TRACE(scale);
        Load(TvScene(0.5f));
        Step(1);
        ExpectNear(Obj("/Screen")->LocalScale(), {1, 0, 1}, 1e-6f, "starts switched off");
        Time::SetTimeScale(scale);
        Tv().TurnOn();
        EXPECT_FLOAT_EQ(Height(), 0);
        StepSeconds(0.25);
        EXPECT_NEAR(Height(), 0.5f, 1.0f / 60 + 1e-4f);
        StepSeconds(0.25);
        EXPECT_FLOAT_EQ(Height(), 1) << "ends at exactly 1 after 0.5 s";
        ExpectNear(Obj("/Screen")->LocalScale(), {1, 1, 1});
        EXPECT_FALSE(Tv().currentAnimation);
        Time::SetTimeScale(1);
    }
}

TEST_F(TvScreenEffectTest, SwitchingOffHalfwayThroughOpeningJumpsToFullHeightThenCloses) {
    Load(TvScene(0.5f));
    Step(1);
    Tv().TurnOn();
    StepSeconds(0.2);
    EXPECT_NEAR(Height(), 0.4f, 0.04f);
    Tv().TurnOff();
    EXPECT_FLOAT_EQ(Height(), 1);
    StepSeconds(0.25);
    EXPECT_NEAR(Height(), 0.5f, 1.0f / 60 + 1e-4f);
    StepSeconds(0.3);
    EXPECT_FLOAT_EQ(Height(), 0);
}

TEST_F(TvScreenEffectTest, AZeroDurationSwitchesAtOnceAndButtonsReachIt) {
    Load(TvScene(0));
    Step(1);
    ASSERT_TRUE(Rt().CallOp(Tv(), "TurnOn", {}));
    EXPECT_FLOAT_EQ(Height(), 1);
    ASSERT_TRUE(Rt().CallOp(Tv(), "TurnOff", {}));
    EXPECT_FLOAT_EQ(Height(), 0);
}

// The main menu's TV: its "News" button switches it on, a tap on the picture switches it off.
TEST_F(TvScreenEffectTest, TheMenuTvSwitchesOnFromItsButtonAndOffFromItsScreen) {
    Rt().LoadSceneNow("menu");
    Step(1);
    SceneObject* screen = Obj("/Canvas/MenuGui/Tv/Screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(screen->LocalScale().y, 0);
    ASSERT_NE(UI::Click({1080, 370}), nullptr);
    StepSeconds(0.6);
    EXPECT_FLOAT_EQ(screen->LocalScale().y, 1);
    ASSERT_EQ(UI::Click({1080, 500}), screen);
    StepSeconds(0.6);
    EXPECT_FLOAT_EQ(screen->LocalScale().y, 0);
}

}  // namespace
}  // namespace hp::test
