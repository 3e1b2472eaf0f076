// The window's input: synthetic SDL events (as the keyboard, mouse, a game controller and a
// touch screen send them) reach the keys, pointer, touches and the named buttons and axes the
// scripts read, and touches press the on-screen controls.
#include <SDL2/SDL.h>

#include "host/input/InputState.h"
#include "host/input/InputSystem.h"
#include "host/input/sdl/SdlInput.h"
#include "platform/Input.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// The zeroed event leaves every field but type and key code at 0.
SDL_Event Key(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    return e;
}
// The value is cut to 16 bits, so it must stay within -32768 to 32767. Axis and button events
// carry the same id, 7, and so come from one controller.
SDL_Event PadAxis(int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 7;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}
SDL_Event PadButton(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = 7;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}
// SDL gives finger positions as fractions of the window, 0 to 1, with y running down.
SDL_Event Finger(Uint32 type, int id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Frames as the input service runs them: a new frame, the events, then the bindings.
class SdlEvents : public ::testing::Test {
protected:
    // InputState is one shared object, so a key left held by one test would still be down in the
    // next without these resets.
    void SetUp() override { InputState::Get().Reset(); }
    void TearDown() override { InputState::Get().Reset(); }
    // Nothing is released between calls: a key pressed in one frame stays down until its own up
    // event. An empty list still begins a new frame, which is how the mouse test sees movement
    // fall back to zero.
    void Frame(std::initializer_list<SDL_Event> events) {
        InputState& s = InputState::Get();
        s.NewFrame();
        for (const SDL_Event& e : events) _in.Handle(e, s);
        _in.ApplyBindings(s);
    }
    // Kept for the whole test, so what the backend remembers carries from frame to frame; each
    // test gets a new one.
    SdlInput _in;
};

TEST_F(SdlEvents, KeysDriveKeysAndTheBoundButtonsAndAxes) {
    Frame({Key(SDLK_w, true)});
    EXPECT_TRUE(Input::GetKeyDown("w"));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
    EXPECT_TRUE(Input::GetButtonDown("Up"));
    // Left and right at once cancel; the arrows are the same axes.
    Frame({Key(SDLK_a, true), Key(SDLK_RIGHT, true)});
    // A pulls to -1 and the right arrow to +1, which add up to 0.
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_TRUE(Input::GetKey("right"));
    // The right arrow is still held from the frame before, so letting go of A leaves +1.
    Frame({Key(SDLK_a, false)});
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    Frame({Key(SDLK_w, false), Key(SDLK_RIGHT, false), Key(SDLK_r, true), Key(SDLK_LSHIFT, true)});
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
    EXPECT_TRUE(Input::GetKeyUp("w"));
    EXPECT_TRUE(Input::GetButtonDown("Reload"));
    EXPECT_TRUE(Input::GetKey("left shift"));
    EXPECT_TRUE(Input::GetButton("Zoom"));
    Frame({Key(SDLK_ESCAPE, true)});
    EXPECT_TRUE(Input::GetKeyDown("escape"));
}

TEST_F(SdlEvents, TheMouseLooksPointsAndFires) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 20;  // window rows run down
    move.motion.xrel = 30;
    move.motion.yrel = -10;
    Frame({move});
    EXPECT_FLOAT_EQ(Input::MousePosition().x, 100.0f);
    // The pointer's y runs up from the bottom of a window 720 high: 720 - 20 = 700.
    EXPECT_FLOAT_EQ(Input::MousePosition().y, 700.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 3.0f) << "30 pixels at 0.1 a pixel";
    // yrel -10 is a move up the window, and the sign is turned: 10 * 0.1 = +1.
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse Y"), 1.0f);
    Frame({});
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 0.0f) << "only the frame's own movement";
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 100;
    press.button.y = 20;
    Frame({press});
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetButton("Fire"));
    EXPECT_TRUE(Input::GetButton("VehicleFire"));
    // Mouse events SDL makes up from touches are not a second pointer.
    SDL_Event fake = press;
    fake.type = SDL_MOUSEBUTTONUP;
    fake.button.which = SDL_TOUCH_MOUSEID;
    Frame({fake});
    // Had the made-up release been taken, the left button would be up by now.
    EXPECT_TRUE(Input::GetMouseButton(0));
}

TEST_F(SdlEvents, AControllerDrivesTheSameNames) {
    // SDL's stick y is negative when pushed up. The two ends of the range differ in size by one,
    // hence the tolerance in the checks. The trigger at 30000 of 32767, about 0.92, counts as
    // pressed.
    Frame({PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767), PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768),
           PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000), PadButton(SDL_CONTROLLER_BUTTON_X, true)});
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 1.0f, 1e-3f);
    EXPECT_NEAR(Input::GetAxis("Vertical"), 1.0f, 1e-3f) << "stick up is forward";
    EXPECT_TRUE(Input::GetButton("Fire"));
    EXPECT_TRUE(Input::GetButtonDown("Reload"));
    // Inside the dead zone the stick rests.
    Frame({PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 2000), PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0),
           PadButton(SDL_CONTROLLER_BUTTON_START, true)});
    // 2000 / 32767 is about 0.06 of full travel and reads as exactly zero.
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_FALSE(Input::GetButton("Fire"));
    EXPECT_TRUE(Input::GetKeyDown("escape")) << "start opens the pause menu";
}

TEST_F(SdlEvents, FingersAreTouchesSeveralAtOnce) {
    Frame({Finger(SDL_FINGERDOWN, 1, 0.25f, 0.75f), Finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f)});
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // 0.25 * 1280 = 320, and with y turned over (1 - 0.75) * 720 = 180.
    EXPECT_FLOAT_EQ(Input::GetTouch(0).position.x, 320.0f);
    EXPECT_FLOAT_EQ(Input::GetTouch(0).position.y, 180.0f);
    Frame({Finger(SDL_FINGERMOTION, 2, 0.6f, 0.5f), Finger(SDL_FINGERUP, 1, 0.25f, 0.75f)});
    // A lifted finger still counts in the frame it ends and keeps its index, though its event came
    // second here.
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(Input::GetTouch(1).position.x, 768.0f);
}

// Through SDL's own queue and the running game: a finger on the on-screen button holds it.
class SdlTouchOnScreen : public SceneFixture {};

TEST_F(SdlTouchOnScreen, ATouchPressesAnOnScreenButton) {
    SdlInput in;
    // The system is handed a pointer to a local, so the backend must be taken out again before
    // this function returns. The checks between are EXPECTs, which carry on after a failure and so
    // still reach RemoveBackend.
    Eng().Rt().GetSystem<InputSystem>()->AddBackend(&in);
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Door", "position": [640, 360, 0],
         "components": [{"type": "RectTransform", "size": [100, 100]}, {"type": "Image"},
                        {"type": "OnScreenButton", "buttonName": "GetInOutCar"}]}]}]})");
    // The middle of the window is 640, 360 on the canvas, the centre of the 100 by 100 button.
    SDL_Event down = Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
    SDL_PushEvent(&down);
    Step(1);
    EXPECT_TRUE(Input::GetButton("GetInOutCar"));
    // No new event is queued for this frame, so the press has to come from the remembered touch.
    Step(1);
    EXPECT_TRUE(Input::GetButton("GetInOutCar")) << "held while the finger stays";
    SDL_Event up = Finger(SDL_FINGERUP, 5, 0.5f, 0.5f);
    SDL_PushEvent(&up);
    Step(1);
    EXPECT_FALSE(Input::GetButton("GetInOutCar"));
    Eng().Rt().GetSystem<InputSystem>()->RemoveBackend(&in);
}

}  // namespace
}  // namespace hp::test
