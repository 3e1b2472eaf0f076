// The player's movement controller: joystick and keypad modes, movement relative to the screen,
// the stored layout read before the first frame, the layout switch, and the action buttons.
#include <gtest/gtest.h>

#include "NewScripts/ToggleControls.h"
#include "host/input/InputState.h"
#include "host/input/InputTimeline.h"
#include "platform/CharacterMotor.h"
#include "platform/Gun.h"
#include "platform/PlayerController.h"
#include "platform/PrefStore.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {
namespace {

// Small scenes are put together from JSON text, input is held through the shared input state, and
// after some frames the tests check where the player went and what its motor and gun report. The
// control mode comes from the "Controls" preference, which is read before the first frame, so
// tests that depend on it store it before loading the scene. Axes and buttons stay as set until
// changed or reset. The expected directions follow from the camera below, which faces along +x.
constexpr const char* kFloor =
    R"({"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]})";
// The main camera looks along +x, so its right is −z.
constexpr const char* kCamera =
    R"({"name": "Cam", "tag": "MainCamera", "position": [-5, 3, 0], "rotation": [10, 90, 0],
        "components": [{"type": "Camera"}]})";
// A list of objects without a leading comma; the caller adds one before passing it as the extra
// part of a scene. Layout refers to the three named before it.
constexpr const char* kToggle = R"({"name": "Joystick"}, {"name": "Keypad"}, {"name": "Zoom"},
    {"name": "Layout", "components": [{"type": "ToggleControls", "joystick": {"ref": "/Joystick"},
        "keypad": {"ref": "/Keypad"}, "buttonZoom": {"ref": "/Zoom"}}]})";

// The pieces are pasted in as raw JSON. controllerFields lands directly after the controller's
// type, and extra directly after the player object, so each must be empty or begin with a comma.
// Without the camera there is no object tagged MainCamera.
std::string Scene(const std::string& controllerFields, bool camera = true, const std::string& extra = "") {
    return std::string(R"({"objects": [)") + kFloor + (camera ? std::string(", ") + kCamera : "") +
           R"(, {"name": "Gun", "components": [{"type": "Gun"}]},
           {"name": "Player", "tag": "Player", "components": [
             {"type": "CharacterMotor", "Weapons": [{"ref": "/Gun"}], "Weapon": 1, "FireTarget": [0, 1, 10]},
             {"type": "PlayerController")" +
           controllerFields + "}]}" + extra + "]}";
}

// The input state is a singleton, so it is reset on both sides of a test; a button left held would
// otherwise drive the next test's player. The accessors look their component up on each call, so
// they still work after a test loads another scene.
class PlayerControllerTest : public PhysicsSceneFixture {
protected:
    void SetUp() override {
        PhysicsSceneFixture::SetUp();
        InputState::Get().Reset();
    }
    void TearDown() override {
        InputState::Get().Reset();
        PhysicsSceneFixture::TearDown();
    }
    PlayerController& C() { return *Obj("/Player")->GetComponent<PlayerController>(); }
    CharacterMotor& M() { return *Obj("/Player")->GetComponent<CharacterMotor>(); }
    Gun& G() { return *Obj("/Gun")->GetComponent<Gun>(); }
    // Where the player got to in `seconds` with the current input held.
    Vec3 Moved(float seconds) {
        // The result is the displacement from wherever the player stands now, including any time
        // spent getting up to speed.
        Vec3 start = M().Position();
        StepSeconds(seconds);
        Vec3 d = M().Position() - start;
        // Height is dropped, so settling on the floor does not count as movement.
        return {d.x, 0, d.z};
    }
    void Hold(const char* button, bool held = true) { InputState::Get().SetButton(button, held); }
    void Axis(const char* name, float v) { InputState::Get().SetAxis(name, v); }
};

TEST_F(PlayerControllerTest, MovesRelativeToTheScreenInTheStoredMode) {
    struct Case {
        const char* what;
        int storedMode;
        std::vector<std::pair<const char*, float>> axes;
        std::vector<const char*> buttons;
        Vec3 expected;  // zero: stands
        std::string fields = "";
        bool camera = true;
    };
    const Vec3 none{};
    // With the camera facing +x, pushing forward means +x and pushing right means -z. Back and
    // left together is then (-1, 0, 1), scaled to unit length because just the direction is
    // compared. The camera's downward tilt of 10 degrees must not show in the result.
    const std::vector<Case> cases = {
        {"joystick forward", 0, {{"Vertical", 1}}, {}, {1, 0, 0}},
        {"joystick right", 0, {{"Horizontal", 1}}, {}, {0, 0, -1}},
        {"joystick back and left",
         0,
         {{"Horizontal", -1}, {"Vertical", -1}},
         {},
         Vec3{-1, 0, 1}.Normalized()},
        {"joystick inside the dead zone", 0, {{"Vertical", 0.05f}}, {}, none},
        {"joystick mode ignores the keypad", 0, {}, {"Up"}, none},
        {"keypad up", 1, {}, {"Up"}, {1, 0, 0}},
        {"keypad down", 1, {}, {"Down"}, {-1, 0, 0}},
        {"keypad left", 1, {}, {"Left"}, {0, 0, 1}},
        {"keypad right and up", 1, {}, {"Right", "Up"}, Vec3{1, 0, -1}.Normalized()},
        {"keypad opposite buttons cancel", 1, {}, {"Left", "Right"}, none},
        {"keypad mode ignores the joystick", 1, {{"Vertical", 1}}, {}, none},
        // The mobile camera writes the screen's forward into the controller.
        {"forward field wins over the camera",
         0,
         {{"Vertical", 1}},
         {},
         {0, 0, -1},
         R"(, "Forward": [0, 0, -1])"},
        {"no camera: the world's forward", 0, {{"Vertical", 1}}, {}, {0, 0, 1}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputState::Get().Reset();
        // Has to come before Load, because the stored mode is picked up before the first frame.
        PrefStore::SetInt("Controls", c.storedMode);
        // The scene's own value is the other mode: the stored one must win.
        Load(Scene(R"(, "inputMode": )" + std::to_string(1 - c.storedMode) + c.fields, c.camera));
        for (auto& [name, v] : c.axes) Axis(name, v);
        for (const char* b : c.buttons) Hold(b);
        Vec3 d = Moved(0.5f);
        EXPECT_EQ(C().InputMode(), c.storedMode);
        if (c.expected == none) {
            // A small tolerance instead of exactly zero for a player that should stand still.
            EXPECT_LT(d.Magnitude(), 0.01f);
        } else {
            // The length is checked first, since the direction of a near-zero movement means
            // nothing. A dot product above 0.995 allows an error of a little under 6 degrees.
            EXPECT_GT(d.Magnitude(), 0.3f);
            EXPECT_GT(Vec3::Dot(d.Normalized(), c.expected), 0.995f) << d.x << ", " << d.z;
        }
    }
}

TEST_F(PlayerControllerTest, FullPushRunsAndHalfPushWalks) {
    Load(Scene(""));
    Axis("Vertical", 0.5f);
    StepSeconds(0.5);  // up to speed
    // Measured over one second, so the distance can be compared directly with the motor's speed.
    // Speeding up is kept out of it by the half second before.
    float walk = Moved(1).Magnitude();
    Axis("Vertical", 1);
    StepSeconds(0.5);
    float run = Moved(1).Magnitude();
    EXPECT_NEAR(walk, M().WalkSpeed, 0.1f);
    EXPECT_NEAR(run, M().RunSpeed, 0.1f);
}

TEST_F(PlayerControllerTest, StoredKeypadIsReadBeforeTheFirstFrame) {
    PrefStore::SetInt("Controls", 1);
    Load(Scene(""));
    Hold("Up");
    // Just one frame: the joystick mode ignores Up, so any movement along x shows that the keypad
    // mode was already in force.
    Step(1);
    EXPECT_EQ(C().InputMode(), 1);
    EXPECT_GT(M().Position().x, 0.0f) << "the first frame already moves by the keypad";
}

TEST_F(PlayerControllerTest, LayoutSwitchSetsTheModeOfTheController) {
    // A keypad choice followed by a reload: the layout switch goes back to the joystick.
    PrefStore::SetInt("Controls", 1);
    Load(Scene("", true, std::string(", ") + kToggle));
    Step(1);
    EXPECT_EQ(C().InputMode(), 0);
    // The default of -1 tells a missing record apart from a stored 0, so this proves the switch
    // wrote its choice back.
    EXPECT_EQ(PrefStore::GetInt("Controls", -1), 0);

    auto& toggle = *Obj("/Layout")->GetComponent<ToggleControls>();
    toggle.OnKeypadSelected();
    EXPECT_EQ(C().InputMode(), 1);
    Axis("Vertical", 1);
    EXPECT_LT(Moved(0.3f).Magnitude(), 0.01f) << "the keypad layout ignores the joystick";
    // The stick is released so that it cannot affect the later joystick check.
    Axis("Vertical", 0);
    Hold("Down");
    // Down moves away from the camera's forward, towards -x.
    EXPECT_LT(Moved(0.3f).x, -0.2f);
    Hold("Down", false);

    toggle.OnJoystickSelected();
    EXPECT_EQ(C().InputMode(), 0);
    Axis("Horizontal", -1);
    // Right is -z on this screen, so pushing left must raise z.
    EXPECT_GT(Moved(0.3f).z, 0.2f);
}

TEST_F(PlayerControllerTest, ButtonsAimFireZoomCrouchAndReload) {
    Load(Scene(""));
    StepSeconds(0.5);  // the gun is drawn
    struct Case {
        const char* button;
        bool aiming, zoomed, crouching;
    };
    // Each row gives the state expected while that one button is held. Zoom and Fire bring aiming
    // with them, and Crouch does not.
    for (const Case& c : {Case{"Aim", true, false, false}, Case{"Zoom", true, true, false},
                          Case{"Crouch", false, false, true}, Case{"Fire", true, false, false}}) {
        SCOPED_TRACE(c.button);
        // The shot counter keeps running across the cases, so firing is judged by its increase and
        // not by its value.
        int shots = G().ShotsFired();
        Hold(c.button);
        Step(3);
        EXPECT_EQ(M().IsAiming(), c.aiming);
        EXPECT_EQ(M().IsZoomed(), c.zoomed);
        EXPECT_EQ(M().IsCrouching(), c.crouching);
        EXPECT_EQ(G().ShotsFired() > shots, c.button == std::string("Fire"));
        // The release and three more frames bring the motor back to neutral, so one case does not
        // colour the next.
        Hold(c.button, false);
        Step(3);
        EXPECT_FALSE(M().IsAiming());
        EXPECT_FALSE(M().IsCrouching());
    }
    // A press of the reload button reloads the part-empty clip.
    ASSERT_LT(G().ShotsInClip, G().ClipSize);
    // The press is scheduled for the frame after the current one, which is the frame the single
    // Step below runs. At frame count 40 the event is for frame 41.
    Eng().ReplayInput(InputTimeline::Parse(R"([{"frame": )" + std::to_string(Rt().FrameCount() + 1) +
                                               R"(, "type": "button", "name": "Reload"}])",
                                           "<test>"));
    Step(1);
    EXPECT_TRUE(G().IsReloading());
}

}  // namespace
}  // namespace hp::test
