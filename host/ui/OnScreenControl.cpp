/*
 * Turns held on-screen controls into buttons and axes in InputState. Press marks a control as
 * held, Hold updates the axes while the pointer stays down, and Release clears what was set, so
 * each press needs a release for the input to return to rest. Disabling a held control does that
 * release itself.
 */
#include "host/ui/OnScreenControl.h"

#include <cmath>

#include "host/input/InputState.h"
#include "platform/Registry.h"

namespace hp {

HP_REGISTER(OnScreenButton, "OnScreenButton") { t.Field("buttonName", &OnScreenButton::buttonName); }

HP_REGISTER(OnScreenJoystick, "OnScreenJoystick") {
    t.Field("horizontalAxisName", &OnScreenJoystick::horizontalAxisName)
        .Field("verticalAxisName", &OnScreenJoystick::verticalAxisName)
        .Field("movementRange", &OnScreenJoystick::movementRange);
}

HP_REGISTER(OnScreenTouchpad, "OnScreenTouchpad") {
    t.Field("horizontalAxisName", &OnScreenTouchpad::horizontalAxisName)
        .Field("verticalAxisName", &OnScreenTouchpad::verticalAxisName)
        .Field("sensitivity", &OnScreenTouchpad::sensitivity);
}

// A control hidden under a finger lets go, as the finger can no longer reach it.
void OnScreenControl::OnDisable() {
    if (_held) Release(InputState::Get());
}

void OnScreenButton::Press(Vec2, InputState& in) {
    _held = true;
    in.SetButton(buttonName, true);
}

void OnScreenButton::Release(InputState& in) {
    _held = false;
    in.SetButton(buttonName, false);
}

void OnScreenJoystick::Press(Vec2 at, InputState& in) {
    _held = true;
    _origin = at;
    // The offset from the new origin is zero, so this starts both axes at 0.
    Hold(at, {}, in);
}

void OnScreenJoystick::Hold(Vec2 at, Vec2, InputState& in) {
    // A range of 0 would divide by zero and a negative one would flip the axes.
    const float range = movementRange > 0 ? movementRange : 1.0f;
    Vec2 v = (at - _origin) / range;
    const float m = v.Magnitude();
    // Limits the length and keeps the direction: with a range of 50, an offset of (60, 80) gives
    // (1.2, 1.6), then (0.6, 0.8).
    if (m > 1.0f) v = v / m;
    in.SetAxis(horizontalAxisName, v.x);
    in.SetAxis(verticalAxisName, v.y);
}

void OnScreenJoystick::Release(InputState& in) {
    _held = false;
    in.SetAxis(horizontalAxisName, 0);
    in.SetAxis(verticalAxisName, 0);
}

void OnScreenTouchpad::Press(Vec2, InputState& in) {
    _held = true;
    in.SetAxis(horizontalAxisName, 0);
    in.SetAxis(verticalAxisName, 0);
}

void OnScreenTouchpad::Hold(Vec2, Vec2 moved, InputState& in) {
    in.SetAxis(horizontalAxisName, moved.x * sensitivity);
    in.SetAxis(verticalAxisName, moved.y * sensitivity);
}

void OnScreenTouchpad::Release(InputState& in) {
    _held = false;
    in.SetAxis(horizontalAxisName, 0);
    in.SetAxis(verticalAxisName, 0);
}

}  // namespace hp
