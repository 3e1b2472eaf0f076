#include "host/ui/UiSystem.h"

#include <algorithm>

#include "host/input/InputState.h"
#include "platform/Gui.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"

namespace hp {

void UiSystem::OnSceneLoaded(Runtime&) { _presses.clear(); }

void UiSystem::Pressed(int pointer, Vec2 at) {
    std::erase_if(_presses, [&](const Press& p) { return p.pointer == pointer; });
    SceneObject* t = UI::ClickTarget(at);
    if (t) _presses.push_back({pointer, Ref<SceneObject>(t)});
}

void UiSystem::Released(int pointer, Vec2 at, bool click, int button) {
    auto it =
        std::find_if(_presses.begin(), _presses.end(), [&](const Press& p) { return p.pointer == pointer; });
    if (it == _presses.end()) return;
    Ref<SceneObject> pressed = it->target;
    _presses.erase(it);
    if (!click || !pressed) return;
    SceneObject* now = UI::ClickTarget(at);
    if (now == pressed.Get()) UI::ClickObject(*now, at, button);
}

void UiSystem::BeginFrame(Runtime&) {
    if (Screen::Version() != _screenVersion) {
        _screenVersion = Screen::Version();
        RectTransform::LayoutAll();
    }
    const InputState& in = InputState::Get();
    // The left mouse button. A press and a release in one frame (a scripted click) is a click.
    if (in.MouseButtonDown(0)) Pressed(-1, in.MousePosition());
    if (in.MouseButtonUp(0)) Released(-1, in.MousePosition(), true, 0);
    // Touches: a finger lifted over what it went down on clicks it; a cancelled one does not.
    for (const Touch& t : in.Touches()) {
        if (t.phase == TouchPhase::Began)
            Pressed(t.fingerId, t.position);
        else if (t.phase == TouchPhase::Ended)
            Released(t.fingerId, t.position, true, 0);
        else if (t.phase == TouchPhase::Canceled)
            Released(t.fingerId, t.position, false, 0);
    }
}

void UiSystem::Render(Runtime&) { GUI::BeginPass(); }

}  // namespace hp
