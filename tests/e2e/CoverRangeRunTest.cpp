// The cover range played from a scripted timeline, as a player would: the look pad turns the
// orbit camera towards the range, the joystick walks the character into the low cover, and with
// the fire button held the auto-aim takes the three gunmen as they show themselves (the look pad
// turns a little further for the one on the far left). The gunmen fight back from their covers.
// The trace shows each choice of target and every hit; the GUI pass and the interface show the
// crosshair and the target cross where the camera's projection puts them.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "camera/EnemyDisplayManager.h"
#include "camera/MobileCamera.h"
#include "camera/ThirdPersonCamera.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/GameTrace.h"
#include "platform/Gui.h"
#include "platform/PlayerController.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"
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
    GameTrace::SetKindOn("aim", true);
    Rt().LoadSceneNow("cover_range");

    bool sawCross = false, sawCrosshair = false, wasInCover = false;
    // 12 s at the headless 60 frames a second (all three fall by about 8 s; the rest is slack).
    for (int frame = 0; frame < 720; ++frame) {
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

    // The trace: each choice of target as it changed, and the player's hits in between.
    const std::set<std::string> gunmen{"/GunmanWest", "/GunmanNorth", "/GunmanEast"};
    std::set<std::string> chosen;
    std::string held = "none";
    std::map<std::string, int> hits;
    for (const json& l : Trace()) {
        if (l["kind"] == "aim") {
            held = l["target"] == "" ? "none" : std::string(l["target"]);
            if (held != "none") chosen.insert(held);
        } else if ((l["kind"] == "hit" || l["kind"] == "shot") && l["shooter"] == "/Player") {
            const std::string target = l["kind"] == "hit" ? std::string(l["target"]) : "nothing";
            if (gunmen.count(target)) {
                // Every hit on a gunman lands while the auto-aim holds that gunman.
                EXPECT_EQ(target, held);
                ++hits[target];
            } else {
                // Shots elsewhere only while no one is held (a gunman fell or ducked).
                EXPECT_EQ(held, "none") << target;
            }
        }
    }
    EXPECT_EQ(chosen, gunmen);
    // 30 health at 10 a hit (the experience rules for a new player); a body that fell stops no more shots.
    EXPECT_EQ(hits,
              (std::map<std::string, int>{{"/GunmanWest", 3}, {"/GunmanNorth", 3}, {"/GunmanEast", 3}}));
    for (const std::string& g : gunmen) EXPECT_FALSE(Alive(g.c_str())) << g;
    EXPECT_TRUE(Player().IsAlive());
    GameTrace::SetKindOn("aim", false);
}

TEST_F(CoverRangeRun, TheTopViewButtonSwitchesToTheMobileCameraAndBack) {
    Rt().LoadSceneNow("cover_range");
    Step(30);
    UI::ClickObject(*Obj("/Hud/TopView"), {1180, 640});
    Step(120);
    ASSERT_EQ(Camera::Main()->Object(), Obj("/TopCamera"));
    EXPECT_FALSE(Obj("/Hud/TargetCross")->ActiveSelf());
    // High above and behind on the −x, −z side, looking down on the character; the joystick now
    // moves along the top view's forward.
    const Vec3 forward = Vec3{1, 0, 1}.Normalized();
    ExpectNear(Obj("/TopCamera")->Position() - Player().CameraPivotPosition(), {-3, 9, -3}, 0.3f);
    ExpectNear(Obj("/Player")->GetComponent<PlayerController>()->Forward, forward, 1e-3f);

    UI::ClickObject(*Obj("/Hud/OrbitView"), {1180, 640});
    Step();
    EXPECT_EQ(Camera::Main()->Object(), Obj("/Camera"));
    // Back to moving along the orbit camera's view.
    EXPECT_EQ(Obj("/Player")->GetComponent<PlayerController>()->Forward, Vec3{});
}

}  // namespace
}  // namespace hp::test
