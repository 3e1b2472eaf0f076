// The orbit camera's aiming step: which enemy the auto-aim picks, the target cross, forward
// aiming along the view ray, the toggle, and the crosshair of the GUI pass.
#include <gtest/gtest.h>

#include <string>

#include "camera/EnemyDisplayManager.h"
#include "camera/ThirdPersonCamera.h"
#include "host/input/InputState.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/Gui.h"
#include "platform/Gun.h"
#include "platform/Rendering.h"
#include "tests/scene/PhysicsSceneFixture.h"
#include "tests/support/MathExpect.h"

namespace hp::test {
namespace {

std::string Enemy(const std::string& name, Vec3 p) {
    return R"(, {"name": ")" + name + R"(", "tag": "Enemy", "position": [)" + std::to_string(p.x) + ", " +
           std::to_string(p.y) + ", " + std::to_string(p.z) +
           R"(], "components": [{"type": "CharacterMotor"}, {"type": "CharacterHealth", "DontChangeInitHealth": true}]})";
}

// The player at the origin facing +z, the orbit camera behind it looking straight along +z (the
// default pose moved to the centre line), the enemy display with a target cross, and `extra`.
std::string AimScene(const std::string& extra, const std::string& cameraFields = "") {
    return R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 50], "components": [{"type": "BoxCollider", "size": [60, 1, 130]}]},
        {"name": "Player", "tag": "Player", "components": [
            {"type": "CharacterMotor", "Weapons": [{"ref": "/Player/Gun"}], "Weapon": 1, "EquipTime": 0},
            {"type": "CharacterHealth", "DontChangeInitHealth": true}],
         "children": [{"name": "Gun", "position": [0, 1.45, 0.3], "components": [{"type": "Gun"}]}]},
        {"name": "Cam", "tag": "MainCamera", "position": [0, 2, -3], "components": [{"type": "Camera"},
            {"type": "ThirdPersonCamera", "Target": {"ref": "/Player"}, "GunPosition": {"ref": "/Player/Gun"},
             "Crosshair": "crosshair", "EDM": {"ref": "/Hud"},
             "States": {"Default": {"Pivot": [0, 2, 0], "Offset": [0, 0, -2.5]}})" +
           cameraFields + R"(}]},
        {"name": "Hud", "components": [{"type": "Canvas"},
            {"type": "EnemyDisplayManager", "targetCross": {"ref": "/Hud/Cross"}, "Player": {"ref": "/Player"},
             "TPC": {"ref": "/Cam"}}],
         "children": [{"name": "Cross", "active": false, "components": [
            {"type": "RectTransform", "size": [40, 40]}, {"type": "Image", "sprite": "target_cross"}]}]})" +
           extra + "]}";
}

class AutoAimTest : public PhysicsSceneFixture {
protected:
    void SetUp() override {
        PhysicsSceneFixture::SetUp();
        InputState::Get().Reset();
        Screen::SetResolution(1280, 720);
    }
    void TearDown() override {
        InputState::Get().Reset();
        PhysicsSceneFixture::TearDown();
    }
    ThirdPersonCamera& Tpc() { return *Obj("/Cam")->GetComponent<ThirdPersonCamera>(); }
    CharacterMotor& M() { return *Obj("/Player")->GetComponent<CharacterMotor>(); }
    void Start(const std::string& json, float pitch = 0) {
        Load(json);
        Tpc().SetInitAngle(Quat::Euler(pitch, 0, 0));
        Step(20);
    }
    std::string Aimed() {
        SceneObject* o = Tpc().AimedEnemy();
        return o ? o->Name() : "none";
    }
};

TEST_F(AutoAimTest, PicksTheVisibleEnemyNearestTheViewWithinRange) {
    struct Case {
        const char* what;
        std::string extra;
        std::string expected;
        std::string cameraFields = "";
    };
    const std::string wall =
        R"(, {"name": "Wall", "position": [0, 1.5, 10], "components": [{"type": "BoxCollider", "size": [3, 3, 0.4]}]})";
    // Not a fighter, but tagged like one: standing in front it used to let the one behind pass.
    const std::string enemyCrate =
        R"(, {"name": "Crate", "tag": "Enemy", "position": [0, 1.5, 10], "components": [{"type": "BoxCollider", "size": [3, 3, 0.4]}]})";
    const Case cases[] = {
        {"straight ahead", Enemy("A", {0, 0, 20}), "A"},
        {"behind a wall", wall + Enemy("A", {0, 0, 20}), "none"},
        {"behind something else tagged Enemy", enemyCrate + Enemy("A", {0, 0, 20}), "none"},
        {"the nearer heading wins", Enemy("Wide", {6, 0, 20}) + Enemy("Narrow", {-2, 0, 20}), "Narrow"},
        // The camera stands 2.5 behind the player: the level distance counts from it.
        {"99 away", Enemy("A", {0, 0, 96.5f}), "A"},
        {"100 away", Enemy("A", {0, 0, 97.5f}), "none"},
        {"outside the cone", Enemy("A", {10, 0, 10}), "none"},
        {"a wider cone", Enemy("A", {10, 0, 10}), "A", R"(, "AutoAimPrecision": 60)"},
        {"behind the camera", Enemy("A", {0, 0, -10}), "none", R"(, "AutoAimPrecision": 180)"},
        {"equal scores: the first listed", Enemy("Right", {3, 0, 20}) + Enemy("Left", {-3, 0, 20}), "Right"},
        {"equal scores, the other order", Enemy("Left", {-3, 0, 20}) + Enemy("Right", {3, 0, 20}), "Left"},
        {"the nearer heading walled off, the next one clear",
         wall + Enemy("Blocked", {0, 0, 20}) + Enemy("Clear", {4, 0, 20}), "Clear"},
        {"the same, listed the other way", wall + Enemy("Clear", {4, 0, 20}) + Enemy("Blocked", {0, 0, 20}),
         "Clear"},
    };
    for (const Case& c : cases) {
        Start(AimScene(c.extra, c.cameraFields));
        EXPECT_EQ(Aimed(), c.expected) << c.what;
        const bool held = c.expected != "none";
        EXPECT_EQ(Obj("/Hud/Cross")->ActiveSelf(), held) << c.what;
        EXPECT_EQ(Tpc().IsCrosshairEnabled, !held) << c.what;
        if (held) {
            // Look and fire at the chest.
            SceneObject* e = Obj("/" + c.expected);
            const Vec3 chest =
                e->Position() + Vec3::Up() * (e->GetComponent<CharacterMotor>()->CurrentHeight() * 0.8f);
            ExpectNear(M().FireTarget, chest, 1e-4f, c.what);
            ExpectNear(M().LookTarget(), chest, 1e-4f, c.what);
            // The cross sits on the chest's screen point.
            const Vec3 v = Camera::Main()->WorldToViewportPoint(chest);
            ExpectNear(Obj("/Hud/Cross")->Position(), {v.x * 1280, v.y * 720, 0}, 1e-2f, c.what);
        }
    }
}

TEST_F(AutoAimTest, TheScoreShrinksWithTheCosineOfThePitch) {
    // Straight ahead on screen either way; the view's vertical part stays in the score, so at 35
    // degrees down (cos 35 < cos 30) even a dead-ahead enemy is outside the cone.
    Start(AimScene(Enemy("A", {0, 0, 4})), 25);
    ASSERT_TRUE(Camera::Main()->WorldToViewportPoint(Obj("/A")->Position()).y > 0);
    EXPECT_EQ(Aimed(), "A");
    Start(AimScene(Enemy("A", {0, 0, 4})), 35);
    ASSERT_TRUE(Camera::Main()->WorldToViewportPoint(Obj("/A")->Position()).y > 0);
    EXPECT_EQ(Aimed(), "none");
}

TEST_F(AutoAimTest, DeadEnemiesAreNoTargets) {
    Start(AimScene(Enemy("Near", {0, 0, 15}) + Enemy("Far", {1, 0, 30})));
    EXPECT_EQ(Aimed(), "Near");
    // The registry keeps its list for a second; the dead one must not be aimed at meanwhile.
    Obj("/Near")->GetComponent<CharacterHealth>()->Deal(1000);
    Step(2);
    EXPECT_EQ(Aimed(), "Far");
}

TEST_F(AutoAimTest, ScreenEdgeMarginCountsALittleOutside) {
    // A wide cone, so only the screen test decides; the enemy is 20 ahead, off the right edge.
    for (float outside : {0.005f, 0.02f}) {
        Start(AimScene(Enemy("A", {0, 0, 0}), R"(, "AutoAimPrecision": 85)"));
        const Camera& cam = *Camera::Main();
        const float x = 1 + outside * 720.0f / 1280.0f;
        Vec3 p = cam.ViewportToWorldPoint({x, 0.5f, 20});
        // On the floor, at the same viewport x (x stays put along the camera's vertical).
        Vec3 below = cam.ViewportToWorldPoint({x, 0.2f, 20});
        Vec3 dir = (below - p).Normalized();
        p = p + dir * (-p.y / dir.y);
        Obj("/A")->SetPosition(p);
        Step();
        ASSERT_NEAR(cam.WorldToViewportPoint(Obj("/A")->Position()).x, x, 1e-3f);
        EXPECT_EQ(Aimed(), outside < 0.01f ? "A" : "none") << outside;
    }
}

TEST_F(AutoAimTest, ForwardAimingFindsTheViewRaysFirstSurfaceBeyondTheCharacter) {
    // Only the player's own body and a trigger volume on the view ray: 1000 ahead.
    Start(AimScene(R"(, {"name": "Volume", "position": [0, 2, 20], "components": [
        {"type": "BoxCollider", "size": [4, 4, 4], "isTrigger": true}]})"));
    SceneObject& cam = *Obj("/Cam");
    EXPECT_EQ(Aimed(), "none");
    ExpectNear(M().FireTarget, cam.Position() + cam.Forward() * 1000, 1e-2f);
    ExpectNear(M().LookTarget(), cam.Position() + cam.Forward() * 1000, 1e-2f);
    EXPECT_NEAR(Tpc().LastTargetDistance(), 1000, 1e-2f);

    // A wall: the hit point, one unit deeper when aiming precisely.
    Start(AimScene(
        R"(, {"name": "Wall", "position": [0, 2, 20], "components": [{"type": "BoxCollider", "size": [6, 6, 1]}]})"));
    const Vec3 q = Obj("/Cam")->Position(), g = Obj("/Cam")->Forward();
    const Vec3 hitPoint = q + g * ((19.5f - q.z) / g.z);
    ExpectNear(M().FireTarget, hitPoint, 1e-3f);
    EXPECT_NEAR(Tpc().LastTargetDistance(), (hitPoint - q).Magnitude(), 1e-3f);
    // Zoomed in (aiming precisely) it goes one unit deeper; the pose is then the zoom's.
    for (int i = 0; i < 3; ++i) {
        M().InputAim();
        M().InputZoom();
        Step();
    }
    ASSERT_TRUE(M().IsAimingPrecisely());
    const Vec3 q2 = Obj("/Cam")->Position(), g2 = Obj("/Cam")->Forward();
    ExpectNear(M().FireTarget, q2 + g2 * ((19.5f - q2.z) / g2.z) + g2, 1e-3f);
}

TEST_F(AutoAimTest, TheToggleHidesTheCrossAndAimsForward) {
    Start(AimScene(Enemy("A", {0, 0, 20})));
    ASSERT_EQ(Aimed(), "A");
    ASSERT_TRUE(Obj("/Hud/Cross")->ActiveSelf());

    Tpc().EnableAutoCross();
    EXPECT_FALSE(Tpc().autoCross);
    EXPECT_FALSE(Obj("/Hud/Cross")->ActiveSelf());
    EXPECT_TRUE(Tpc().IsCrosshairEnabled);
    Step(3);
    EXPECT_EQ(Aimed(), "none");
    EXPECT_FALSE(Obj("/Hud/Cross")->ActiveSelf());
    // Forward: the view ray meets the enemy's body, not 1000 ahead.
    const Vec3 q = Obj("/Cam")->Position();
    EXPECT_NEAR((M().FireTarget - q).Magnitude(), Tpc().LastTargetDistance(), 1e-3f);
    EXPECT_LT(Tpc().LastTargetDistance(), 30);

    Tpc().EnableAutoCross();
    Step();
    EXPECT_EQ(Aimed(), "A");
    EXPECT_TRUE(Obj("/Hud/Cross")->ActiveSelf());
}

TEST_F(AutoAimTest, CrosshairDrawsAtTheCentreWithItsAlphaAndHidesWhileATargetIsHeld) {
    // Aiming, so the crosshair fades in.
    Load(AimScene(""));
    Tpc().SetInitAngle(Quat::Identity());
    for (int i = 0; i < 60; ++i) {
        M().InputAim();
        Step();
    }
    ASSERT_EQ(GUI::DrawCalls().size(), 1u);
    const GuiDrawCall c = GUI::DrawCalls()[0];
    EXPECT_EQ(c.texture, "crosshair");
    const float size = 0.05f * 720;
    EXPECT_EQ(c.rect, (Rect{640 - size / 2, 360 - size / 2, size, size}));
    EXPECT_NEAR(c.color.a, Tpc().CrosshairAlpha(), 1e-6f);
    EXPECT_GT(c.color.a, 0.99f);
    // The colour is given back.
    EXPECT_EQ(GUI::color, Color::White());

    // Firing kicks the gun: the crosshair moves with the recoil.
    // Right after a shot, with the kick at its strongest.
    const int before = M().Gun()->ShotsFired();
    for (int i = 0; i < 30 && M().Gun()->ShotsFired() == before; ++i) {
        M().InputAim();
        M().InputFire();
        Step();
    }
    ASSERT_GT(M().Gun()->RecoilIntensity(), 0);
    ASSERT_EQ(GUI::DrawCalls().size(), 1u);
    const Rect kicked = GUI::DrawCalls()[0].rect;
    EXPECT_GT(std::abs(kicked.x - c.rect.x) + std::abs(kicked.y - c.rect.y), 0.5f);

    // A held target replaces the crosshair by the target cross.
    Start(AimScene(Enemy("A", {0, 0, 20})));
    ASSERT_EQ(Aimed(), "A");
    EXPECT_TRUE(GUI::DrawCalls().empty());
}

}  // namespace
}  // namespace hp::test
