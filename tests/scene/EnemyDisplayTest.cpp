// The enemy display: health bars over alerted enemies on screen, edge arrows for the others,
// nothing for the unaware, the target cross, and marks that never outlive their enemy.
#include <gtest/gtest.h>

#include <string>

#include "ai/AIController.h"
#include "camera/EnemyDisplayManager.h"
#include "camera/ThirdPersonCamera.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/HealthBar.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "tests/scene/PhysicsSceneFixture.h"
#include "tests/support/MathExpect.h"

namespace hp::test {
namespace {

TEST(EnemyDisplayArrows, PlaceAndTurnByWhereTheEnemyIs) {
    struct Case {
        const char* what;
        Vec3 viewport;
        Vec3 expected;  // x, y on screen (0..1) and the turn in degrees
    };
    const Case cases[] = {
        {"just inside the top edge, mid width", {0.5f, 0.995f, 8}, {0.5f, 0.95f, 0}},
        {"above the top left corner", {0.002f, 0.995f, 8}, {0.05f, 0.95f, 45}},
        {"off the top right", {1.3f, 1.2f, 8}, {0.95f, 0.95f, -45}},
        {"off the left", {-0.4f, 0.5f, 8}, {0.05f, 0.5f, 90}},
        {"off the right", {1.4f, 0.3f, 8}, {0.95f, 0.3f, -90}},
        {"below the bottom left corner", {0.01f, -0.2f, 8}, {0.05f, 0.05f, 135}},
        {"below the bottom", {0.5f, -0.3f, 8}, {0.5f, 0.05f, 180}},
        {"below the bottom right corner", {1.2f, 0.02f, 8}, {0.95f, 0.05f, -135}},
        // Behind the camera the point is mirrored; mirrored onto the screen it goes out to the border.
        {"dead behind", {0.5f, 0.5f, -6}, {0.5f, 0.05f, 180}},
        {"behind, to the right", {0.3f, 0.5f, -6}, {0.95f, 0.5f, -90}},
        {"behind, to the left and up", {0.8f, 0.4f, -6}, {0.05f, 2.0f / 3, 90}},
        {"behind, mirrored off screen", {1.5f, 0.5f, -6}, {0.05f, 0.5f, 90}},
    };
    for (const Case& c : cases)
        ExpectNear(EnemyDisplayManager::ArrowPlacement(c.viewport), c.expected, 1e-4f, c.what);
}

// A fighter that notices nothing by itself (no sight, no notice distance, no alarms).
std::string Fighter(const std::string& name, Vec3 p) {
    return R"(, {"name": ")" + name + R"(", "tag": "Enemy", "position": [)" + std::to_string(p.x) + ", " +
           std::to_string(p.y) + ", " + std::to_string(p.z) + R"(], "components": [
            {"type": "CharacterMotor"}, {"type": "CharacterHealth", "DontChangeInitHealth": true},
            {"type": "AIController", "View": {"SightDistance": 0.1, "NoticeDistance": 0, "CommunicationDistance": 0}}]})";
}

// A fixed main camera at the origin looking along +z, the player beside it, the display with
// its templates, and the fighters.
std::string DisplayScene(const std::string& fighters) {
    return R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [120, 1, 120]}]},
        {"name": "Player", "tag": "Player", "position": [0, 0, 2], "components": [
            {"type": "CharacterMotor"}, {"type": "CharacterHealth", "DontChangeInitHealth": true}]},
        {"name": "Cam", "tag": "MainCamera", "position": [0, 1, 0], "components": [{"type": "Camera"},
            {"type": "ThirdPersonCamera"}]},
        {"name": "Hud", "components": [{"type": "Canvas"},
            {"type": "EnemyDisplayManager", "HealthPrototype": {"ref": "/Hud/Bar"}, "ArrowPrototype": {"ref": "/Hud/Arrow"},
             "targetCross": {"ref": "/Hud/Cross"}, "Player": {"ref": "/Player"}, "TPC": {"ref": "/Cam"}}],
         "children": [
            {"name": "Bar", "active": false, "components": [{"type": "RectTransform", "size": [80, 10]}, {"type": "HealthBar"}]},
            {"name": "Arrow", "active": false, "components": [{"type": "RectTransform", "size": [40, 40]}, {"type": "Image"}]},
            {"name": "Cross", "active": false, "components": [{"type": "RectTransform", "size": [40, 40]}, {"type": "Image"}]}]})" +
           fighters + "]}";
}

class EnemyDisplayTest : public PhysicsSceneFixture {
protected:
    void SetUp() override {
        PhysicsSceneFixture::SetUp();
        Screen::SetResolution(1280, 720);
    }
    EnemyDisplayManager& Edm() { return *Obj("/Hud")->GetComponent<EnemyDisplayManager>(); }
    void Alert(const char* name) { Obj(name)->GetComponent<AIController>()->OnHit(); }
};

TEST_F(EnemyDisplayTest, BarsOnScreenTurnIntoArrowsInTheFrameTheyLeaveAndTheUnawareGetNothing) {
    Load(DisplayScene(Fighter("E1", {-6, 0, 20}) + Fighter("E2", {-3, 0, 20}) + Fighter("E3", {0, 0, 20}) +
                      Fighter("E4", {3, 0, 20}) + Fighter("E5", {6, 0, 20}) + Fighter("Calm", {0, 0, 25})));
    Step();
    for (const char* e : {"/E1", "/E2", "/E3", "/E4", "/E5"}) Alert(e);
    Step();
    ASSERT_FALSE(Obj("/Calm")->GetComponent<AIController>()->IsAware());
    EXPECT_EQ(Edm().BarCount(), 5);
    EXPECT_EQ(Edm().ArrowCount(), 0);
    EXPECT_EQ(Edm().BarOf(Obj("/Calm")), nullptr);
    EXPECT_EQ(Edm().BarOf(Obj("/Player")), nullptr);
    const Camera& cam = *Camera::Main();
    for (const char* e : {"/E1", "/E2", "/E3", "/E4", "/E5"}) {
        SceneObject* bar = Edm().BarOf(Obj(e));
        ASSERT_NE(bar, nullptr) << e;
        EXPECT_TRUE(bar->ActiveSelf());
        EXPECT_EQ(bar->Parent(), Obj("/Hud"));
        EXPECT_EQ(bar->GetComponent<HealthBar>()->target.Get(), Obj(e));
        const Vec3 v = cam.WorldToViewportPoint(Obj(e)->Position());
        ExpectNear(bar->Position(), {1280 * v.x, 720 * v.y + 0.1f * 720, 0}, 1e-2f, e);
    }

    // The camera turns round: all five leave the screen in one frame.
    Ref<SceneObject> oldBar = Edm().BarOf(Obj("/E3"));
    Obj("/Cam")->SetRotation(Quat::Euler(0, 180, 0));
    Step();
    EXPECT_EQ(Edm().BarCount(), 0);
    EXPECT_EQ(Edm().ArrowCount(), 5);
    EXPECT_FALSE(oldBar);  // destroyed at the end of that frame
    for (const char* e : {"/E1", "/E2", "/E3", "/E4", "/E5"}) {
        SceneObject* arrow = Edm().ArrowOf(Obj(e));
        ASSERT_NE(arrow, nullptr) << e;
        const Vec3 place = EnemyDisplayManager::ArrowPlacement(cam.WorldToViewportPoint(Obj(e)->Position()));
        ExpectNear(arrow->Position(), {place.x * 1280, place.y * 720, 0}, 1e-2f, e);
        EXPECT_NEAR(mathf::DeltaAngle(arrow->EulerAngles().z, place.z), 0, 1e-3f) << e;
        // On the border, never among the bars.
        const Vec3 at = arrow->Position();
        EXPECT_TRUE(at.x <= 0.05f * 1280 + 0.01f || at.x >= 0.95f * 1280 - 0.01f ||
                    at.y <= 0.05f * 720 + 0.01f)
            << e;
    }
    // Dead behind: the bottom edge's middle, pointing down.
    ExpectNear(Edm().ArrowOf(Obj("/E3"))->Position(), {640, 0.05f * 720, 0}, 2.0f);
    EXPECT_NEAR(mathf::DeltaAngle(Edm().ArrowOf(Obj("/E3"))->EulerAngles().z, 180), 0, 1e-3f);
    EXPECT_EQ(Edm().ArrowOf(Obj("/Calm")), nullptr);

    // Dead or gone: the mark goes at once, before the registry's next rebuild.
    Obj("/E2")->GetComponent<CharacterHealth>()->Deal(1000);
    Scene::Destroy(Obj("/E4"));
    Step(2);
    EXPECT_EQ(Edm().ArrowCount(), 3);
    EXPECT_EQ(Edm().ArrowOf(Obj("/E2")), nullptr);
}

TEST_F(EnemyDisplayTest, TargetCrossReplacesTheCrosshairAndBack) {
    Load(DisplayScene(""));
    Step();
    ThirdPersonCamera& tpc = *Obj("/Cam")->GetComponent<ThirdPersonCamera>();
    Edm().TargetCrossON({2, 1.5f, 10});
    EXPECT_FALSE(tpc.IsCrosshairEnabled);
    EXPECT_TRUE(Obj("/Hud/Cross")->ActiveSelf());
    const Vec3 v = Camera::Main()->WorldToViewportPoint({2, 1.5f, 10});
    ExpectNear(Obj("/Hud/Cross")->Position(), {v.x * 1280, v.y * 720, 0}, 1e-2f);
    Edm().TargetCrossOFF();
    EXPECT_TRUE(tpc.IsCrosshairEnabled);
    EXPECT_FALSE(Obj("/Hud/Cross")->ActiveSelf());
}

TEST_F(EnemyDisplayTest, HealthBarShowsTheShareOfHealthAndReadsEmptyOnceItsCharacterIsGone) {
    Load(DisplayScene(Fighter("E", {0, 0, 20})));
    Step();
    Alert("/E");
    Step();
    SceneObject* bar = Edm().BarOf(Obj("/E"));
    ASSERT_NE(bar, nullptr);
    HealthBar& hb = *bar->GetComponent<HealthBar>();
    EXPECT_FLOAT_EQ(hb.Fraction(), 1.0f);
    Obj("/E")->GetComponent<CharacterHealth>()->Deal(70);
    Step();
    EXPECT_NEAR(hb.Fraction(), 0.3f, 1e-5f);
    Ref<SceneObject> kept = bar;
    Scene::Destroy(Obj("/E"));
    // The enemy goes at the end of the next frame, its bar at the end of the one after; the bar
    // reads nothing of the destroyed enemy in between.
    Step();
    EXPECT_FALSE(Obj("/E"));
    EXPECT_EQ(hb.Fraction(), 0);
    Step();
    EXPECT_FALSE(kept);
}

}  // namespace
}  // namespace hp::test
