// The mobile camera: the calm and danger offsets by the distance of other characters, the time
// it takes to ease back, the look shift that leads the character, and the screen's forward.
#include <gtest/gtest.h>

#include <string>

#include "camera/MobileCamera.h"
#include "platform/CharacterMotor.h"
#include "platform/PlayerController.h"
#include "tests/scene/PhysicsSceneFixture.h"
#include "tests/support/MathExpect.h"

namespace hp::test {
namespace {

std::string MobileScene(float otherX, const std::string& playerRotation = "[0, 0, 0]") {
    return R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [80, 1, 80]}]},
        {"name": "Player", "tag": "Player", "rotation": )" +
           playerRotation + R"(, "components": [{"type": "CharacterMotor"}, {"type": "PlayerController"}]},
        {"name": "Other", "position": [)" +
           std::to_string(otherX) + R"(, 0, 0], "components": [{"type": "CharacterMotor"}]},
        {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"},
            {"type": "MobileCamera", "Target": {"ref": "/Player"}}]}]})";
}

class MobileCameraTest : public PhysicsSceneFixture {
protected:
    MobileCamera& Mc() { return *Obj("/Cam")->GetComponent<MobileCamera>(); }
};

TEST_F(MobileCameraTest, AnotherCharacterStrictlyInsideTheBandIsDanger) {
    struct Case {
        float distance;
        bool danger;
    };
    for (const Case c : {Case{3, false}, Case{5, false}, Case{7, true}, Case{10, false}, Case{30, false}}) {
        Load(MobileScene(c.distance));
        Step(3);
        EXPECT_EQ(Mc().ZoomHold() == 1, c.danger) << c.distance;
    }
}

TEST_F(MobileCameraTest, SettlesAtTheCalmOffsetAndEasesBackAfterDangerEnds) {
    Load(MobileScene(7));
    StepSeconds(3);
    // In danger the scale is full and the camera sits at the danger offset, looking down at the
    // character (with the look shift).
    EXPECT_EQ(Mc().OffsetScale(), 1);
    ExpectNear(Mc().CurrentOffset(), {-4, 14, -4}, 0.05f);
    ExpectNear(Obj("/Cam")->Position(),
               Obj("/Player")->GetComponent<CharacterMotor>()->CameraPivotPosition() + Mc().CurrentOffset(),
               1e-3f);
    EXPECT_LT(Obj("/Cam")->Forward().y, -0.8f);

    // The other character walks off (is moved out of the band): the hold runs out over 0.5 s,
    // then the scale falls to 0 in 0.5 s more.
    Obj("/Other")->SetPosition({30, 0, 0});
    const int fps = 60;
    int framesToStart = 0, framesToCalm = 0;
    for (int f = 1; f <= 3 * fps; ++f) {
        Step();
        if (!framesToStart && Mc().OffsetScale() < 1) framesToStart = f;
        if (!framesToCalm && Mc().OffsetScale() == 0) {
            framesToCalm = f;
            break;
        }
    }
    EXPECT_NEAR(framesToStart, 0.5 * fps, 2);
    EXPECT_NEAR(framesToCalm, 1.0 * fps, 2);
    StepSeconds(3);
    ExpectNear(Mc().CurrentOffset(), {-3, 9, -3}, 0.05f);
}

TEST_F(MobileCameraTest, AZoomDelayOfZeroOrLessEasesBackAtOnce) {
    for (float delay : {0.0f, -1.0f}) {
        SCOPED_TRACE(delay);
        Load(MobileScene(7));
        Mc().ZoomDelay = delay;
        StepSeconds(3);
        ASSERT_EQ(Mc().OffsetScale(), 1);
        Obj("/Other")->SetPosition({30, 0, 0});
        int framesToStart = 0, framesToCalm = 0;
        for (int f = 1; f <= 180 && !framesToCalm; ++f) {
            Step();
            if (!framesToStart && Mc().OffsetScale() < 1) framesToStart = f;
            if (Mc().OffsetScale() == 0) framesToCalm = f;
        }
        EXPECT_LE(framesToStart, 2);
        EXPECT_NEAR(framesToCalm, 0.5 * 60, 2);
    }
}

TEST_F(MobileCameraTest, LooksAheadOfTheCharacterAndGivesTheScreensForward) {
    struct Case {
        const char* what;
        const char* rotation;
        Vec3 shift;
    };
    // The camera sits towards −x, −z: facing +x +z is away from it.
    const Case cases[] = {
        {"away from the camera", "[0, 45, 0]", {1, 0, 1}},
        {"towards the camera", "[0, 225, 0]", {-1, 0, -1}},
        {"to the camera's right", "[0, 135, 0]", {1, 0, -1}},
        {"to the camera's left", "[0, 315, 0]", {-1, 0, 1}},
    };
    for (const Case& c : cases) {
        Load(MobileScene(30, c.rotation));
        StepSeconds(4);
        ExpectNear(Mc().CurrentLookShift(), c.shift, 0.02f, c.what);
        const Vec3 forward = Vec3{1, 0, 1}.Normalized();
        ExpectNear(Mc().Forward(), forward, 1e-3f, c.what);
        ExpectNear(Mc().Right(), {forward.z, 0, -forward.x}, 1e-3f, c.what);
        ExpectNear(Obj("/Player")->GetComponent<PlayerController>()->Forward, forward, 1e-3f, c.what);
    }
}

}  // namespace
}  // namespace hp::test
