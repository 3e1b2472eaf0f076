// The logo screen: fade in, hold, vanish, and the next scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NewScripts/ScreenFader.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Every test loads one scene holding a single object, /Logo, that carries an Image and a
// ScreenFader, then steps the clock and reads the image's colour and the trace of loaded scenes.
class ScreenFaderTest : public SceneFixture {
protected:
    ScreenFaderTest() { _options.contentDir = HP_TEST_DATA "/faders"; }
    // The name is pasted into the JSON unescaped, so it must hold no quotes or backslashes. The
    // image's own colour differs from transparent white, so finding white shows that the fader
    // overwrote it.
    void LoadLogo(const std::string& next) {
        Load(R"({"objects": [{"name": "Logo", "components": [
            {"type": "Image", "color": [0.2, 0.4, 0.6, 1]},
            {"type": "ScreenFader", "nextLevelName": ")" +
             next + R"("}]}]})");
    }
    Image& Logo() { return *Obj("/Logo")->GetComponent<Image>(); }
    std::vector<std::string> ScenesLoaded() {
        std::vector<std::string> names;
        for (auto& l : Trace("scene")) names.push_back(l["name"]);
        return names;
    }
};

TEST_F(ScreenFaderTest, LogoFadesInHoldsAndLoadsTheNextScene) {
    LoadLogo("menu");
    // Created transparent white.
    EXPECT_EQ(Logo().color, (Color{1, 1, 1, 0}));
    Step(5);
    const float early = Logo().color.a;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 1.0f);
    // Each channel is cut to a whole step of 1/255.
    EXPECT_FLOAT_EQ(early * 255.0f, static_cast<float>(static_cast<int>(early * 255.0f + 0.5f)));
    // Opaque once the application has run 1 / 1.5 s, and held until the logo's time is up.
    StepSeconds(0.7);
    EXPECT_EQ(Logo().color, (Color{1, 1, 1, 1}));
    while (Time::TimeSinceStart() < 4.95) Step();
    EXPECT_EQ(Logo().color.a, 1.0f);
    // "test" is the scene that Load itself brought in, so nothing has followed it yet.
    EXPECT_EQ(ScenesLoaded(), std::vector<std::string>{"test"});
    StepSeconds(0.1);
    EXPECT_EQ(ScenesLoaded(), (std::vector<std::string>{"test", "menu"}));
}

TEST_F(ScreenFaderTest, WithoutANextSceneTheLogoJustVanishes) {
    LoadLogo("");
    StepSeconds(5.5);
    EXPECT_EQ(Logo().color, (Color{1, 1, 1, 0}));
    // Two more seconds leave room for a late scene load to show up.
    StepSeconds(2);
    EXPECT_EQ(ScenesLoaded(), std::vector<std::string>{"test"});
    EXPECT_EQ(Scene::ActiveSceneName(), "test");
}

TEST_F(ScreenFaderTest, ColoursAreSetAsEightBitChannels) {
    Load(R"({"objects": [{"name": "Logo", "components": [
        {"type": "Image"},
        {"type": "ScreenFader", "colorWhite": [0, 0, 0, 0], "colorBlack": [255, 0, 51], "showLogoDelay": 1}]}]})");
    // 0.8 s lies past the fade of 1 / 1.5 = 0.67 s but short of showLogoDelay.
    StepSeconds(0.8);
    // 51 / 255 = 0.2, and the alpha missing from colorBlack comes out opaque.
    EXPECT_EQ(Logo().color, (Color{1, 0, 0.2f, 1}));
    StepSeconds(0.5);
    EXPECT_EQ(Logo().color, (Color{0, 0, 0, 0}));
    EXPECT_FALSE(Obj("/Logo")->GetComponent<ScreenFader>()->up);
}

}  // namespace
}  // namespace hp::test
