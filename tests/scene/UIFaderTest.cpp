// The screen fader's fades and loading text, and the port trigger that uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NewScripts/LoadPort.h"
#include "NewScripts/LoadPort2.h"
#include "NewScripts/UIFader.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Ui.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Exercises the fader first through direct calls, then through a port trigger that covers the
// screen and loads a scene, and last through a scene start that uncovers it. The tests step frames
// and compare the image's alpha and enabled flag, the loading text and the recorded scene loads
// with the expected times. The cover starts disabled at alpha 0.5, a value no fade starts or ends
// on, so an untouched image can be told from a faded one.
constexpr const char* kFaderScene = R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Cover", "components": [{"type": "Image", "enabled": false, "color": [0.1, 0.2, 0.3, 0.5]}]},
        {"name": "Loading", "active": false, "components": [{"type": "Text", "text": ""}]}]},
    {"name": "Fader", "components": [
        {"type": "UIFader", "img": {"ref": "/Canvas/Cover"}, "message": {"ref": "/Canvas/Loading"}}]},
    {"name": "Bare", "components": [{"type": "UIFader"}]},
    {"name": "Edge", "components": [
        {"type": "BoxCollider", "isTrigger": true},
        {"type": "LoadPort", "uiFader": {"ref": "/Fader"}, "sceneName": "port"}]},
    {"name": "Player", "tag": "Player", "children": [
        {"name": "Hips", "components": [{"type": "BoxCollider"}]}]},
    {"name": "PoliceCar", "children": [
        {"name": "Body", "tag": "Car", "components": [{"type": "BoxCollider"}]}]},
    {"name": "Chased", "children": [
        {"name": "Body", "tag": "CarAI", "components": [{"type": "BoxCollider"}]}]},
    {"name": "Stray", "children": [
        {"name": "Badge", "tag": "Player", "components": [{"type": "BoxCollider"}]}]}
]})";

class UIFaderTest : public SceneFixture {
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp.
    // HP_TEST_DATA has to be a string literal, as it is joined to the path at compile time.
    UIFaderTest() { _options.contentDir = HP_TEST_DATA "/faders"; }
    void SetUp() override {
        SceneFixture::SetUp();
        Load(kFaderScene);
        Step();
    }
    UIFader& Fader() { return *Obj("/Fader")->GetComponent<UIFader>(); }
    Image& Cover() { return *Obj("/Canvas/Cover")->GetComponent<Image>(); }
    // Reads the trace instead of the active scene, so a scene loaded twice would be listed twice,
    // and a test can also prove that nothing was loaded.
    std::vector<std::string> ScenesLoaded() {
        std::vector<std::string> names;
        for (auto& l : Trace("scene")) names.push_back(l["name"]);
        return names;
    }
};

TEST_F(UIFaderTest, FadeOutOverTwoSecondsRisesByAHundredAndTwentiethAFrame) {
    Fader().Fade(UIFader::FADE::FadeOut, 2.0f, 0.0f);
    std::vector<float> alpha;
    for (int i = 0; i < 130; ++i) {
        Step();
        alpha.push_back(Cover().color.a);
    }
    // A zero delay still waits one frame; then the image shows, starting transparent.
    EXPECT_TRUE(Cover().Enabled());
    EXPECT_FLOAT_EQ(alpha[0], 0.0f);
    // Frame i should hold i / 120, for example 0.5 at frame 60. The check stops short of the end,
    // where the last step to exactly 1 may differ in size; the 130 frames run past that end.
    for (int i = 1; i < 118; ++i) EXPECT_NEAR(alpha[i] - alpha[i - 1], 1.0f / 120.0f, 1e-5f) << "frame " << i;
    EXPECT_EQ(alpha.back(), 1.0f);
    EXPECT_TRUE(Cover().Enabled());
    // Only the alpha is faded.
    EXPECT_FLOAT_EQ(Cover().color.r, 0.1f);
    EXPECT_FLOAT_EQ(Cover().color.g, 0.2f);
    EXPECT_FLOAT_EQ(Cover().color.b, 0.3f);
}

TEST_F(UIFaderTest, FadeInEndsTransparentAndDisabled) {
    Fader().Fade(UIFader::FADE::FadeIn, 3.0f, 0.0f);
    Step();
    EXPECT_TRUE(Cover().Enabled());
    EXPECT_FLOAT_EQ(Cover().color.a, 1.0f);
    // Halfway through the 3 seconds the alpha is about 0.5. The next wait brings the total to 3.1
    // s, just past the end.
    StepSeconds(1.5);
    EXPECT_NEAR(Cover().color.a, 0.5f, 0.02f);
    StepSeconds(1.6);
    EXPECT_EQ(Cover().color.a, 0.0f);
    EXPECT_FALSE(Cover().Enabled());  // so it no longer takes touches
}

TEST_F(UIFaderTest, StartDelayHoldsTheImageUntouched) {
    Fader().Fade(UIFader::FADE::FadeOut, 1.0f, 1.0f);
    StepSeconds(0.9);
    // At 0.9 s the delay still runs, so even the scene's alpha of 0.5 must stand. At 1.1 s the
    // fade is about 0.1 s into its one second, which puts alpha near 0.1.
    EXPECT_FALSE(Cover().Enabled());
    EXPECT_FLOAT_EQ(Cover().color.a, 0.5f);
    StepSeconds(0.2);
    EXPECT_TRUE(Cover().Enabled());
    EXPECT_LT(Cover().color.a, 0.2f);
}

TEST_F(UIFaderTest, FaderWithoutImageOrTextDoesNothing) {
    ClearTrace();
    auto& bare = *Obj("/Bare")->GetComponent<UIFader>();
    bare.Fade(UIFader::FADE::FadeOut, 1.0f, 0.0f);
    // 7 stands for a fade kind the fader does not handle. It is tried both without an image and,
    // below, on the fader that has one, where it must leave the image alone.
    bare.Fade(static_cast<UIFader::FADE>(7), 1.0f, 0.0f);
    bare.ShowMessage("Loading", 0.0f);
    Fader().Fade(static_cast<UIFader::FADE>(7), 1.0f, 0.0f);
    StepSeconds(2);
    EXPECT_FALSE(Cover().Enabled());
    EXPECT_FLOAT_EQ(Cover().color.a, 0.5f);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(UIFaderTest, MessageShowsItsTextAfterTheDelay) {
    Fader().ShowMessage("Loading", 1.8f);
    // The two waits end at 1.75 s and 1.85 s, on either side of the 1.8 s delay.
    StepSeconds(1.75);
    EXPECT_FALSE(Obj("/Canvas/Loading")->ActiveSelf());
    StepSeconds(0.1);
    EXPECT_TRUE(Obj("/Canvas/Loading")->ActiveSelf());
    EXPECT_EQ(Obj("/Canvas/Loading")->GetComponent<Text>()->GetText(), "Loading");
}

TEST_F(UIFaderTest, PortTriggerTakesThePlayerOnFootOrACar) {
    struct Case {
        const char* body;
        bool qualifies;
    };
    // The hips carry no tag themselves but hang under an object tagged Player, and they count. The
    // badge carries that tag under an untagged parent, and it does not. The two vehicle bodies
    // differ in their own tag, Car against CarAI.
    for (Case c : {Case{"/Player/Hips", true}, Case{"/PoliceCar/Body", true}, Case{"/Chased/Body", false},
                   Case{"/Stray/Badge", false}}) {
        SCOPED_TRACE(c.body);
        // A qualifying case ends in another scene, so each case loads the fader scene afresh and
        // clears the trace of earlier loads and events.
        Load(kFaderScene);
        Step();
        ClearTrace();
        // Calls the handler directly, so no physics contact has to be staged.
        Obj("/Edge")->GetComponent<LoadPort>()->OnTriggerEnter(*Obj(c.body)->GetComponent<Collider>());
        StepSeconds(1.9);
        EXPECT_EQ(Obj("/Canvas/Loading")->ActiveSelf(), c.qualifies);
        EXPECT_EQ(AnalyticsEvents(),
                  c.qualifies ? std::vector<std::string>{"load_port"} : std::vector<std::string>{});
        EXPECT_EQ(ScenesLoaded(), std::vector<std::string>{});
        // The total goes from 1.9 s to 2.1 s, across the 2 s mark at which the scene is loaded.
        // The text is already up before it.
        StepSeconds(0.2);
        EXPECT_EQ(ScenesLoaded(),
                  c.qualifies ? std::vector<std::string>{"port"} : std::vector<std::string>{});
    }
}

TEST_F(UIFaderTest, PortTransitionTimeline) {
    Obj("/Edge")->GetComponent<LoadPort>()->OnTriggerEnter(*Obj("/Player/Hips")->GetComponent<Collider>());
    StepSeconds(1.0);
    EXPECT_NEAR(Cover().color.a, 0.5f, 0.02f);
    EXPECT_FALSE(Obj("/Canvas/Loading")->ActiveSelf());
    StepSeconds(0.85);
    EXPECT_EQ(Obj("/Canvas/Loading")->GetComponent<Text>()->GetText(), "Loading");
    // The load is asked for at 2 s, when the cover is (all but) opaque.
    while (Scene::ActiveSceneName() != "port") {
        // At 1.85 s of a 2 s fade alpha is about 0.925, so the bound holds from the first pass.
        // The scene name is tested before each look at the cover, which belongs to the old scene.
        EXPECT_GT(Cover().color.a, 0.9f);
        Step();
    }
}

// Nothing here calls Fade: LoadPort2 has to start the uncovering by itself once its scene runs.
// The cover begins opaque, is half clear at 1.5 s, and by 3.1 s is fully transparent and disabled.
TEST_F(UIFaderTest, PortSceneUncoversOverThreeSeconds) {
    Load(R"({"objects": [
        {"name": "Cover", "components": [{"type": "Image", "color": [0, 0, 0, 1]}]},
        {"name": "Fader", "components": [{"type": "UIFader", "img": {"ref": "/Cover"}}]},
        {"name": "Start", "components": [{"type": "LoadPort2", "uiFader": {"ref": "/Fader"}}]}
    ]})");
    auto& cover = *Obj("/Cover")->GetComponent<Image>();
    StepSeconds(1.5);
    EXPECT_NEAR(cover.color.a, 0.5f, 0.02f);
    EXPECT_TRUE(cover.Enabled());
    StepSeconds(1.6);
    EXPECT_EQ(cover.color.a, 0.0f);
    EXPECT_FALSE(cover.Enabled());
}

}  // namespace
}  // namespace hp::test
