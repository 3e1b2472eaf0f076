#pragma once
// The input of the current frame: what Input:: reads. Backends (the scripted timeline, later
// the window's devices) write into it at input sampling, the first step of the frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Input.h"

namespace hp {

class InputState {
public:
    static InputState& Get();

    // Starts a new frame: clears the pressed / released flags, drops touches that ended in the
    // previous frame, turns Began and Moved touches Stationary and ends one-frame axis values.
    void NewFrame();
    // Back to nothing held (a new run, a test).
    void Reset();

    // Keys by index of KeyNames.
    void SetKey(int key, bool held);
    bool Key(int key) const { return InRange(key) && _keys[static_cast<size_t>(key)].held; }
    bool KeyDown(int key) const { return InRange(key) && _keys[static_cast<size_t>(key)].down; }
    bool KeyUp(int key) const { return InRange(key) && _keys[static_cast<size_t>(key)].up; }
    bool KeyChangedThisFrame(int key) const { return KeyDown(key) || KeyUp(key); }
    bool AnyKey() const;
    bool AnyKeyDown() const;

    // Named on-screen buttons and axes. `frames` > 0 holds the axis value for that many frames
    // (this one included) and then returns it to 0; 0 holds it until it is set again.
    void SetButton(std::string_view name, bool held);
    bool Button(std::string_view name) const;
    bool ButtonDown(std::string_view name) const;
    bool ButtonUp(std::string_view name) const;
    bool ButtonChangedThisFrame(std::string_view name) const { return ButtonDown(name) || ButtonUp(name); }
    void SetAxis(std::string_view name, float value, int frames = 0);
    float Axis(std::string_view name) const;

    // Touches. A Began for a finger that is down, or another phase for a finger that is not,
    // is ignored (and returns false).
    bool TouchEvent(int fingerId, TouchPhase phase, Vec2 position);
    const std::vector<Touch>& Touches() const { return _touches; }
    const Touch* FindTouch(int fingerId) const;
    // Whether the finger began, ended or was cancelled in this frame.
    bool TouchChangedThisFrame(int fingerId) const;

    // The pointer (mouse). A click is a press and a release in the same frame at `position`.
    void SetMousePosition(Vec2 position) { _mousePosition = position; }
    Vec2 MousePosition() const { return _mousePosition; }
    void SetMouseButton(int button, bool held);
    void Click(Vec2 position, int button = 0);
    bool MouseButton(int button) const { return ValidButton(button) && _mouse[button].held; }
    bool MouseButtonDown(int button) const { return ValidButton(button) && _mouse[button].down; }
    bool MouseButtonUp(int button) const { return ValidButton(button) && _mouse[button].up; }
    bool MouseButtonChangedThisFrame(int button) const {
        return MouseButtonDown(button) || MouseButtonUp(button);
    }

private:
    struct KeyState {
        bool held = false, down = false, up = false;
    };
    struct NamedButton {
        std::string name;
        KeyState state;
    };
    struct NamedAxis {
        std::string name;
        float value = 0;
        int framesLeft = 0;  // > 0: frames until it returns to 0
    };
    static void Change(KeyState& s, bool held);
    bool InRange(int key) const { return key >= 0 && static_cast<size_t>(key) < _keys.size(); }
    static bool ValidButton(int b) { return b >= 0 && b < 3; }
    const NamedButton* FindButton(std::string_view name) const;
    const NamedAxis* FindAxis(std::string_view name) const;

    InputState();
    std::vector<KeyState> _keys;
    std::vector<NamedButton> _buttons;
    std::vector<NamedAxis> _axes;
    std::vector<Touch> _touches;
    std::vector<int> _touchChanged;  // fingers that began or ended in this frame
    Vec2 _mousePosition;
    KeyState _mouse[3];
};

}  // namespace hp
