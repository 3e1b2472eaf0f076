/*
 * Keeps the current state of keys, named buttons, axes, touches and mouse. Setters record what is
 * held along with the down and up edges, and the getters report these until NewFrame clears them.
 * NewFrame therefore has to run before a frame's input is written, or it would erase that frame's
 * edges. Button and axis entries appear when first set; an unknown name reads as released or 0.
 */
#include "host/input/InputState.h"

#include <algorithm>

#include "host/input/KeyNames.h"

namespace hp {

InputState& InputState::Get() {
    static InputState s;
    return s;
}

InputState::InputState() : _keys(static_cast<size_t>(KeyNames::Count())) {}

void InputState::Reset() {
    std::fill(_keys.begin(), _keys.end(), KeyState{});
    _buttons.clear();
    _axes.clear();
    _touches.clear();
    _touchChanged.clear();
    _mousePosition = {};
    for (auto& m : _mouse) m = {};
}

void InputState::NewFrame() {
    for (auto& k : _keys) k.down = k.up = false;
    for (auto& b : _buttons) b.state.down = b.state.up = false;
    for (auto& m : _mouse) m.down = m.up = false;
    for (auto& a : _axes) {
        // An axis set for 2 frames survives one NewFrame and falls to 0 at the second. A count of
        // 0 holds the value until it is set again.
        if (a.framesLeft > 0 && --a.framesLeft == 0) a.value = 0;
    }
    // A finished touch stays listed for the frame it ended in, so readers can see its last phase,
    // and goes here.
    std::erase_if(_touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : _touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    _touchChanged.clear();
}

// Edges come only from a real change, so repeating a press gives no second down. A press and
// release within one frame leaves both edges set and held false.
void InputState::Change(KeyState& s, bool held) {
    if (s.held == held) return;
    s.held = held;
    if (held)
        s.down = true;
    else
        s.up = true;
}

void InputState::SetKey(int key, bool held) {
    if (InRange(key)) Change(_keys[static_cast<size_t>(key)], held);
}

bool InputState::AnyKey() const {
    for (auto& k : _keys)
        if (k.held) return true;
    return false;
}

bool InputState::AnyKeyDown() const {
    for (auto& k : _keys)
        if (k.down) return true;
    return false;
}

const InputState::NamedButton* InputState::FindButton(std::string_view name) const {
    for (auto& b : _buttons)
        if (b.name == name) return &b;
    return nullptr;
}

const InputState::NamedAxis* InputState::FindAxis(std::string_view name) const {
    for (auto& a : _axes)
        if (a.name == name) return &a;
    return nullptr;
}

void InputState::SetButton(std::string_view name, bool held) {
    auto* b = const_cast<NamedButton*>(FindButton(name));
    if (!b) {
        // Releasing a name that was never pressed creates no entry.
        if (!held) return;
        b = &_buttons.emplace_back(NamedButton{std::string(name), {}});
    }
    Change(b->state, held);
}

bool InputState::Button(std::string_view name) const {
    auto* b = FindButton(name);
    return b && b->state.held;
}
bool InputState::ButtonDown(std::string_view name) const {
    auto* b = FindButton(name);
    return b && b->state.down;
}
bool InputState::ButtonUp(std::string_view name) const {
    auto* b = FindButton(name);
    return b && b->state.up;
}

void InputState::SetAxis(std::string_view name, float value, int frames) {
    auto* a = const_cast<NamedAxis*>(FindAxis(name));
    if (!a) a = &_axes.emplace_back(NamedAxis{std::string(name), 0, 0});
    a->value = value;
    a->framesLeft = frames > 0 ? frames : 0;
}

float InputState::Axis(std::string_view name) const {
    auto* a = FindAxis(name);
    return a ? a->value : 0.0f;
}

const Touch* InputState::FindTouch(int fingerId) const {
    for (auto& t : _touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

bool InputState::TouchChangedThisFrame(int fingerId) const {
    return std::find(_touchChanged.begin(), _touchChanged.end(), fingerId) != _touchChanged.end();
}

// Returns whether the event was accepted: Began is refused while the finger is still listed, and
// the other phases are refused unless it is down.
bool InputState::TouchEvent(int fingerId, TouchPhase phase, Vec2 position) {
    auto* t = const_cast<Touch*>(FindTouch(fingerId));
    const bool down = t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
    if (phase == TouchPhase::Began) {
        if (down) return false;
        // A finger that ended in this very frame goes down again only in the next one.
        if (t) return false;
        _touches.push_back(Touch{fingerId, position, {}, TouchPhase::Began, 1});
        _touchChanged.push_back(fingerId);
        return true;
    }
    if (!down) return false;
    // Moves within a frame add up: from x 10 to 14 and then to 11 gives 4 - 3 = 1.
    t->deltaPosition = t->deltaPosition + (position - t->position);
    t->position = position;
    switch (phase) {
        case TouchPhase::Moved:
            // Began outlasts moves in the same frame, so a reader does not miss the start of the
            // touch.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            break;
        case TouchPhase::Stationary:
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            t->phase = phase;
            _touchChanged.push_back(fingerId);
            break;
        case TouchPhase::Began:
            break;
    }
    return true;
}

void InputState::SetMouseButton(int button, bool held) {
    if (ValidButton(button)) Change(_mouse[button], held);
}

void InputState::Click(Vec2 position, int button) {
    if (!ValidButton(button)) return;
    _mousePosition = position;
    auto& m = _mouse[button];
    // Clicking a button already held only releases it. Otherwise both edges fall in this frame and
    // held stays false, so no later release is needed.
    if (m.held) {
        m.held = false;
        m.up = true;
        return;
    }
    m.down = true;
    m.up = true;
}

}  // namespace hp
