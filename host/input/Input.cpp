/*
 * The static face of input: its queries read the single shared InputState and keep nothing here.
 * Keys are first turned from names into indices by KeyNames, while buttons and axes are looked up
 * by name in InputState itself. IsKeyName needs only the name table.
 */
#include "platform/Input.h"

#include "host/input/InputState.h"
#include "host/input/KeyNames.h"

namespace hp {

bool Input::GetKey(std::string_view name) { return InputState::Get().Key(KeyNames::Find(name)); }
bool Input::GetKeyDown(std::string_view name) { return InputState::Get().KeyDown(KeyNames::Find(name)); }
bool Input::GetKeyUp(std::string_view name) { return InputState::Get().KeyUp(KeyNames::Find(name)); }
bool Input::AnyKey() { return InputState::Get().AnyKey(); }
bool Input::AnyKeyDown() { return InputState::Get().AnyKeyDown(); }
bool Input::IsKeyName(std::string_view name) { return KeyNames::Find(name) >= 0; }

float Input::GetAxis(std::string_view name) { return InputState::Get().Axis(name); }
bool Input::GetButton(std::string_view name) { return InputState::Get().Button(name); }
// Opposite buttons cancel, so Left with Right gives 0. Right with Up gives (1, 1), which is longer
// than a single push because the result is not normalized.
Vec2 Input::KeypadPush() {
    auto held = [](std::string_view b) { return InputState::Get().Button(b) ? 1.0f : 0.0f; };
    return {held("Right") - held("Left"), held("Up") - held("Down")};
}
bool Input::GetButtonDown(std::string_view name) { return InputState::Get().ButtonDown(name); }
bool Input::GetButtonUp(std::string_view name) { return InputState::Get().ButtonUp(name); }

int Input::TouchCount() { return static_cast<int>(InputState::Get().Touches().size()); }
// An index outside the list yields a default Touch. The result is a copy, so it does not change
// when the list does.
Touch Input::GetTouch(int index) {
    const auto& t = InputState::Get().Touches();
    if (index < 0 || static_cast<size_t>(index) >= t.size()) return Touch{};
    return t[static_cast<size_t>(index)];
}

Vec2 Input::MousePosition() { return InputState::Get().MousePosition(); }
bool Input::GetMouseButton(int button) { return InputState::Get().MouseButton(button); }
bool Input::GetMouseButtonDown(int button) { return InputState::Get().MouseButtonDown(button); }
bool Input::GetMouseButtonUp(int button) { return InputState::Get().MouseButtonUp(button); }

}  // namespace hp
