// The orbit camera: look-pad turning, pitch limits, the first angle and its fallback, the poses,
// the follow after a cover change, and the wall protection.
#include <gtest/gtest.h>

#include <string>

#include "camera/ThirdPersonCamera.h"
#include "host/input/InputState.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/PrefStore.h"
#include "platform/Time.h"
#include "tests/scene/PhysicsSceneFixture.h"
#include "tests/support/MathExpect.h"

namespace hp::test {
namespace {

constexpr const char* kFloor =
    R"({"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [80, 1, 80]}]})";

// A player at the origin facing +z with a gun, the orbit camera on it, and `extra` objects.
std::string CameraScene(const std::string& cameraFields = "", const std::string& extra = "",
                        const std::string& cameraPlace = R"("position": [0, 2, -3])") {
    return std::string(R"({"objects": [)") + kFloor + R"(,
        {"name": "Player", "tag": "Player", "components": [
            {"type": "CharacterMotor", "Weapons": [{"ref": "/Player/Gun"}], "Weapon": 1, "EquipTime": 0},
            {"type": "CharacterHealth", "DontChangeInitHealth": true}],
         "children": [{"name": "Gun", "position": [0.25, 1.45, 0.3], "components": [{"type": "Gun"}]}]},
        {"name": "Cam", "tag": "MainCamera", )" +
           cameraPlace + R"(, "components": [{"type": "Camera"},
            {"type": "ThirdPersonCamera", "Target": {"ref": "/Player"}, "GunPosition": {"ref": "/Player/Gun"},
             "Crosshair": "crosshair")" +
           cameraFields + "}]}" + extra + "]}";
}

class ThirdPersonCameraTest : public PhysicsSceneFixture {
protected:
    void SetUp() override {
        PhysicsSceneFixture::SetUp();
        InputState::Get().Reset();
    }
    void TearDown() override {
        InputState::Get().Reset();
        Time::SetTimeScale(1);
        PhysicsSceneFixture::TearDown();
    }
    ThirdPersonCamera& Tpc() { return *Obj("/Cam")->GetComponent<ThirdPersonCamera>(); }
    CharacterMotor& M() { return *Obj("/Player")->GetComponent<CharacterMotor>(); }
    // Loads and gives the camera a level first angle along +z.
    void Start(const std::string& json) {
        Load(json);
        Tpc().SetInitAngle(Quat::Identity());
        Step();
    }
    // One frame with the look pad moved by (x, y).
    void Drag(float x, float y) {
        InputState::Get().SetAxis("CnMouse X", x);
        InputState::Get().SetAxis("CnMouse Y", y);
        Step();
        InputState::Get().SetAxis("CnMouse X", 0);
        InputState::Get().SetAxis("CnMouse Y", 0);
    }
};

TEST_F(ThirdPersonCameraTest, LookPadTurnsWrapsAndKeepsWithinThePitchLimits) {
    Start(CameraScene(R"(, "HorizontalRotateSpeed": 1, "VerticalRotateSpeed": 1)"));
    EXPECT_EQ(Tpc().Horizontal, 0);
    EXPECT_EQ(Tpc().Vertical, 0);

    // One frame's 200 degrees is the short way round.
    Drag(200, 0);
    EXPECT_NEAR(Tpc().Horizontal, -160, 1e-3f);
    // The yaw itself is never wrapped.
    Drag(-170, 0);
    Drag(-170, 0);
    EXPECT_NEAR(Tpc().Horizontal, -500, 1e-3f);

    // Dragging up looks up (negative pitch), down to the lower limit and no further.
    Drag(0, 20);
    EXPECT_NEAR(Tpc().Vertical, -20, 1e-3f);
    Drag(0, 20);
    EXPECT_EQ(Tpc().Vertical, -35);
    Drag(0, -60);
    EXPECT_NEAR(Tpc().Vertical, 25, 1e-3f);
    Drag(0, -60);
    EXPECT_EQ(Tpc().Vertical, 70);

    // The zoom button halves both speeds.
    InputState::Get().SetButton("Zoom", true);
    Drag(10, 0);
    EXPECT_NEAR(Tpc().Horizontal, -495, 1e-3f);
    InputState::Get().SetButton("Zoom", false);

    // Paused, drags do nothing.
    Time::SetTimeScale(0);
    Drag(50, 10);
    EXPECT_NEAR(Tpc().Horizontal, -495, 1e-3f);
    EXPECT_EQ(Tpc().Vertical, 70);
}

TEST_F(ThirdPersonCameraTest, FirstAngleComesOnceAndTheCameraWaitsForIt) {
    Load(CameraScene());
    Vec3 placed = Obj("/Cam")->Position();
    Tpc().SetInitAngle(Quat::Euler(0, 250, 0));
    EXPECT_NEAR(Tpc().Horizontal, 250, 1e-3f);
    EXPECT_NEAR(Tpc().Vertical, 0, 1e-3f);
    // A second first angle changes nothing.
    Tpc().SetInitAngle(Quat::Euler(10, 30, 0));
    EXPECT_NEAR(Tpc().Horizontal, 250, 1e-3f);
    EXPECT_NEAR(Tpc().Vertical, 0, 1e-3f);
    // A negative angle reads in [0, 360).
    Load(CameraScene());
    Tpc().SetInitAngle(Quat::Euler(-20, -90, 0));
    EXPECT_NEAR(Tpc().Horizontal, 270, 1e-2f);
    EXPECT_NEAR(Tpc().Vertical, 340, 1e-2f);

    // Without any first angle the camera keeps its scene placement through the first frame.
    Load(CameraScene("", "", R"("position": [0, 2, -3], "rotation": [20, 90, 0])"));
    Step();
    ExpectNear(Obj("/Cam")->Position(), placed);
    EXPECT_FALSE(Tpc().isInitAngle);
    // Then it starts from its own heading, level, rather than waiting for good.
    Step();
    EXPECT_TRUE(Tpc().isInitAngle);
    EXPECT_NEAR(Tpc().Horizontal, 90, 1e-2f);
    EXPECT_EQ(Tpc().Vertical, 0);
    EXPECT_GT(Obj("/Cam")->Forward().x, 0.9f);
}

TEST_F(ThirdPersonCameraTest, TheMatchingSavePointGivesTheFirstAngleBeforeTheFallback) {
    PrefStore::SetInt("SavePoint", 2);
    Load(CameraScene("", R"(, {"name": "Save2", "position": [5, 0, 5], "rotation": [0, 180, 0],
        "components": [{"type": "SavePont", "id": 2}]},
        {"name": "Events", "components": [{"type": "EventManager"}]})"));
    Step(3);
    EXPECT_NEAR(Tpc().Horizontal, 180, 1e-2f);
    EXPECT_NEAR(Tpc().Vertical, 0, 1e-2f);
    PrefStore::DeleteKey("SavePoint");
}

TEST_F(ThirdPersonCameraTest, PosesAndCrosshairFollowTheCharacter) {
    Start(CameraScene());
    // Standing freely the crosshair fades out; the camera glides to the default pose.
    StepSeconds(2);
    EXPECT_EQ(Tpc().CurrentPose(), &Tpc().States.Default);
    EXPECT_LT(Tpc().CrosshairAlpha(), 0.01f);
    // The desired place: pivot in the motor's frame plus the offset in the orbit's.
    const auto& d = Tpc().States.Default;
    ExpectNear(Obj("/Cam")->Position(), M().CameraPivotPosition() + d.Pivot + d.Offset, 1e-2f);
    EXPECT_NEAR(Obj("/Cam")->GetComponent<Camera>()->fieldOfView, 60, 1e-3f);

    // Aiming zoomed narrows the view.
    for (int i = 0; i < 90; ++i) {
        M().InputZoom();
        M().InputAim();
        Step();
    }
    EXPECT_EQ(Tpc().CurrentPose(), &Tpc().States.Zoom);
    EXPECT_NEAR(Obj("/Cam")->GetComponent<Camera>()->fieldOfView, 40, 0.1f);
    EXPECT_GT(Tpc().CrosshairAlpha(), 0.99f);

    // Dead: the dead pose, and the crosshair shows.
    StepSeconds(1);
    M().Health()->Deal(1000);
    StepSeconds(2);
    EXPECT_EQ(Tpc().CurrentPose(), &Tpc().States.Dead);
    EXPECT_GT(Tpc().CrosshairAlpha(), 0.99f);
    ExpectNear(Obj("/Cam")->Position(), M().CameraPivotPosition() + Vec3{0, 1, -2.5f}, 1e-2f);
}

TEST_F(ThirdPersonCameraTest, EnteringCoverEasesTheAnchorInsteadOfJumping) {
    Start(CameraScene("", R"(, {"name": "Low", "position": [0, 0.5, 1.2],
        "components": [{"type": "BoxCollider", "size": [3, 1, 0.6]}, {"type": "Cover"}]})"));
    // Walking in the open the anchor sits on the pivot every frame.
    for (int i = 0; i < 120 && !M().IsInCover(); ++i) {
        M().InputMovement({Vec3::Forward(), 0.5f});
        Step();
        if (!M().IsInCover()) ExpectNear(Tpc().Anchor(), M().CameraPivotPosition(), 1e-4f, "in the open");
    }
    ASSERT_TRUE(M().IsInCover());
    // The pivot moved to the cover's face; the anchor eases after it rather than jumping.
    Step();
    const float gap = (Tpc().Anchor() - M().CameraPivotPosition()).Magnitude();
    EXPECT_GT(gap, 0.02f);
    Step(3);
    EXPECT_LT((Tpc().Anchor() - M().CameraPivotPosition()).Magnitude(), gap);
    StepSeconds(2);
    EXPECT_EQ(Tpc().CurrentPose(), &Tpc().States.LowCover);
}

TEST_F(ThirdPersonCameraTest, WallsPullTheCameraInExceptThePlayersOwnBodyAndTriggers) {
    struct Case {
        const char* what;
        std::string wall;
        bool pulled;
    };
    // The camera sits about 2.5 behind the head; a wall 1.5 behind the character crosses the ray.
    const std::string box =
        R"("position": [0, 1.8, -1.5], "components": [{"type": "BoxCollider", "size": [4, 3, 0.2])";
    const Case cases[] = {
        {"a wall", R"(, {"name": "Wall", )" + box + "}]}", true},
        {"a trigger volume", R"(, {"name": "Wall", )" + box + R"(, "isTrigger": true}]})", false},
        {"a body tagged Player",
         R"(, {"name": "Wall", "tag": "Player", )" + box +
             R"(}, {"type": "Rigidbody", "isKinematic": true}]})",
         false},
        {"a collider tagged Player without a body", R"(, {"name": "Wall", "tag": "Player", )" + box + "}]}",
         true},
    };
    for (const Case& c : cases) {
        Start(CameraScene("", c.wall));
        StepSeconds(2);
        const Vec3 cam = Obj("/Cam")->Position();
        if (c.pulled) {
            // 0.21 along the view in front of the wall's face towards the character.
            EXPECT_GT(cam.z, -1.4f + 0.15f) << c.what;
            EXPECT_LT(cam.z, -1.4f + 0.22f) << c.what;
        } else {
            EXPECT_LT(cam.z, -2.0f) << c.what;
        }
    }
}

TEST_F(ThirdPersonCameraTest, ProtectFromWallClipLeavesAPointAtTheHeadAlone) {
    Start(CameraScene());
    const Vec3 head = M().Object()->Position() + Tpc().headPosition;
    ExpectNear(Tpc().ProtectFromWallClip(head), head);
}

}  // namespace
}  // namespace hp::test
