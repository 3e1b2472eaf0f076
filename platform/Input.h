#pragma once
// Player input as the scripts read it: keyboard keys, touches, the pointer and the named
// on-screen axes and buttons. Everything is sampled once, at the start of the frame, so a key
// pressed "this frame" reads the same from every script of that frame.
//
//   if (Input::GetKeyDown("space")) Jump();
//   float turn = Input::GetAxis("CnMouse X");
//   if (Input::TouchCount() > 0 && Input::GetTouch(0).phase == TouchPhase::Began) Tap();

#include <string_view>

#include "platform/Math.h"

namespace hp {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;       // screen pixels from the bottom left
    Vec2 deltaPosition;  // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

struct Input {
    // Keys by name: "a".."z", "0".."9", "space", "escape", "return", "tab", "backspace",
    // "up", "down", "left", "right", "left shift", "right shift", "left ctrl", ... (lower case;
    // docs/input-timeline.md lists them all). An unknown name reads as not held.
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);  // became held in this frame
    static bool GetKeyUp(std::string_view name);    // released in this frame
    static bool AnyKey();
    static bool AnyKeyDown();
    // Whether `name` is a key name the input knows.
    static bool IsKeyName(std::string_view name);

    // Named axes and buttons of the on-screen controls: "Horizontal", "Vertical" (the
    // joystick, -1..1), "CnMouse X", "CnMouse Y" (the look pad's movement this frame), and the
    // buttons "Zoom", "VehicleFire", "GetInOutCar", "Up", "Down", "Left", "Right".
    // An axis or button nothing has set reads 0 / not held.
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name) { return GetAxis(name); }
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    // The keypad's four buttons as one push: x is Right minus Left, y is Up minus Down.
    static Vec2 KeypadPush();

    // Touches on the screen this frame, in the order the fingers went down. A touch shows
    // once with Ended or Canceled, then is gone.
    static int TouchCount();
    static Touch GetTouch(int index);  // a default touch when out of range

    // The mouse or another pointer. Buttons: 0 left, 1 right, 2 middle.
    static Vec2 MousePosition();  // screen pixels from the bottom left
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
};

}  // namespace hp
