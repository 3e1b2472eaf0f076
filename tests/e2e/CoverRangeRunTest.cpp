// The cover range played from a scripted timeline, as a player would: the character walks into
// the low cover by the joystick, and the look pad turns the orbit camera from one gunman to the
// next while the fire button is held; the auto-aim does the aiming. The trace shows each choice
// of target and every hit; the GUI pass and the interface show the crosshair and the target cross.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera/EnemyDisplayManager.h"
#include "camera/ThirdPersonCamera.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/Gui.h"
#include "platform/Rendering.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

using nlohmann::json;

class CoverRangeRun : public SceneFixture {
protected:
    CoverRangeRun() { _options.inputFile = std::string(HP_TEST_DATA) + "/cover_range/three-gunmen.json"; }
    ThirdPersonCamera& Tpc() { return *Obj("/Camera")->GetComponent<ThirdPersonCamera>(); }
    CharacterMotor& Player() { return *Obj("/Player")->GetComponent<CharacterMotor>(); }
    bool Alive(const char* gunman) { return Obj(gunman)->GetComponent<CharacterHealth>()->IsAlive(); }
};

TEST_F(CoverRangeRun, TheLookPadAndTheAutoAimKillTheThreeGunmen) {
    Screen::SetResolution(1280, 720);
    Rt().LoadSceneNow("cover_range");

    bool sawCross = false, sawCrosshair = false, wasInCover = false;
    // 15 s at the headless 60 frames a second.
    for (int frame = 0; frame < 900; ++frame) {
        Step();
        wasInCover = wasInCover || Player().IsInLowCover();
        const auto& calls = GUI::DrawCalls();
        SceneObject* cross = Obj("/Hud/TargetCross");
        if (SceneObject* held = Tpc().AimedEnemy()) {
            // A held gunman: the target cross on its chest, and no crosshair drawn.
            ASSERT_TRUE(cross->ActiveSelf()) << frame;
            const Vec3 chest = held->Position() +
                               Vec3::Up() * (held->GetComponent<CharacterMotor>()->CurrentHeight() * 0.8f);
            const Vec3 v = Camera::Main()->WorldToViewportPoint(chest);
            ExpectNear(cross->Position(), {v.x * 1280, v.y * 720, 0}, 0.5f);
            EXPECT_TRUE(calls.empty()) << frame;
            sawCross = true;
        } else if (Tpc().isInitAngle) {
            // None held: the crosshair at the screen's centre (the kick of the last shot aside).
            EXPECT_FALSE(cross->ActiveSelf()) << frame;
            ASSERT_EQ(calls.size(), 1u) << frame;
            EXPECT_EQ(calls[0].texture, "crosshair");
            EXPECT_NEAR(calls[0].rect.x + calls[0].rect.width / 2, 640, 40) << frame;
            EXPECT_NEAR(calls[0].rect.y + calls[0].rect.height / 2, 360, 40) << frame;
            EXPECT_NEAR(calls[0].rect.width, 0.05f * 720, 1e-3f);
            sawCrosshair = true;
        }
    }
    EXPECT_TRUE(sawCross);
    EXPECT_TRUE(sawCrosshair);
    EXPECT_TRUE(wasInCover);

    // The trace: each choice of target as it changed, and the hits in between.
    std::vector<std::string> choices;
    std::string held = "none";
    std::map<std::string, int> hits;
    int misses = 0;
    for (const json& l : Trace()) {
        if (l["kind"] == "log") {
            const std::string text = l["text"];
            if (text.rfind("auto-aim: ", 0) != 0) continue;
            held =
                text == "auto-aim: no target" ? "none" : text.substr(std::string("auto-aim: target ").size());
            choices.push_back(held);
        } else if (l["kind"] == "hit") {
            EXPECT_EQ(l["shooter"], "/Player");
            // Every hit lands on the gunman the auto-aim holds.
            EXPECT_EQ(l["target"], held);
            ++hits[l["target"]];
        } else if (l["kind"] == "shot") {
            // Shots into nothing only while no one is held (after a gunman fell, before the
            // fire button let go).
            EXPECT_EQ(held, "none");
            ++misses;
        }
    }
    EXPECT_EQ(choices,
              (std::vector<std::string>{"/Gunman1", "none", "/Gunman2", "none", "/Gunman3", "none"}));
    // 100 health at 10 a hit; a body that fell stops no more shots.
    EXPECT_EQ(hits, (std::map<std::string, int>{{"/Gunman1", 10}, {"/Gunman2", 10}, {"/Gunman3", 10}}));
    EXPECT_LE(misses, 6);
    EXPECT_FALSE(Alive("/Gunman1"));
    EXPECT_FALSE(Alive("/Gunman2"));
    EXPECT_FALSE(Alive("/Gunman3"));
    EXPECT_TRUE(Player().IsAlive());
}

}  // namespace
}  // namespace hp::test
