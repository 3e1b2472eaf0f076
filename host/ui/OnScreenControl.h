#pragma once
// The on-screen controls of the phone layout: elements that turn a finger (or the mouse) held
// on them into the named buttons and axes scripts read with Input::GetButton and GetAxis. A
// pointer that goes down over a control (the control's element, or an element inside it, being
// the top-most hit) holds it until the pointer lifts, wherever it moves meanwhile.

#include <string>

#include "platform/Math.h"
#include "platform/SceneScript.h"

namespace hp {

class InputState;

class OnScreenControl : public Component {
public:
    // The pointer went down over the control at `at`.
    virtual void Press(Vec2 at, InputState& in) = 0;
    // Once a frame while held, with where the pointer is and how far it moved since last frame.
    virtual void Hold(Vec2 at, Vec2 moved, InputState& in) = 0;
    virtual void Release(InputState& in) = 0;
    bool Held() const { return _held; }
    void OnDisable() override;

protected:
    bool _held = false;
};

// A named button, held while pressed ("VehicleFire", "Zoom", "GetInOutCar", "Up", ...).
class OnScreenButton : public OnScreenControl {
public:
    std::string buttonName;
    void Press(Vec2 at, InputState& in) override;
    void Hold(Vec2 at, Vec2 moved, InputState& in) override {}
    void Release(InputState& in) override;
};

// A joystick: the pointer's offset from where it went down, over `movementRange` pixels, gives
// two axes within the unit circle ("Horizontal" and "Vertical").
class OnScreenJoystick : public OnScreenControl {
public:
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";
    float movementRange = 50.0f;
    void Press(Vec2 at, InputState& in) override;
    void Hold(Vec2 at, Vec2 moved, InputState& in) override;
    void Release(InputState& in) override;

private:
    Vec2 _origin;
};

// A look pad: the pointer's movement each frame, times `sensitivity`, gives two axes
// ("CnMouse X" and "CnMouse Y"); 0 in a frame it does not move.
class OnScreenTouchpad : public OnScreenControl {
public:
    std::string horizontalAxisName = "CnMouse X";
    std::string verticalAxisName = "CnMouse Y";
    float sensitivity = 0.1f;  // axis units per pixel
    void Press(Vec2 at, InputState& in) override;
    void Hold(Vec2 at, Vec2 moved, InputState& in) override;
    void Release(InputState& in) override;
};

}  // namespace hp
