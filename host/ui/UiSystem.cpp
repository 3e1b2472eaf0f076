/*
 * Turns mouse and touch input into clicks and held on-screen controls, once a frame. Each pointer,
 * a finger id or -1 for the mouse, can have a press, which remembers the object to click, and a
 * grip, which remembers the control it holds. Both begin when the pointer goes down and end when
 * it lifts, and both use handles because the object may vanish in between. When the screen version
 * changes, anchored elements are placed again before input is handled.
 */
#include "host/ui/UiSystem.h"

#include <algorithm>

#include "host/input/InputState.h"
#include "host/ui/OnScreenControl.h"
#include "platform/Gui.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"

namespace hp {

// A new run draws nothing from the last one.
UiSystem::UiSystem() { GUI::BeginPass(); }

void UiSystem::OnSceneLoaded(Runtime&) {
    _presses.clear();
    _grips.clear();
}

void UiSystem::Grab(int pointer, Vec2 at) {
    // A pointer has one grip at a time, so one left from before is released first.
    LetGo(pointer);
    std::vector<RaycastResult> hits;
    UI::RaycastAll(at, hits);
    if (hits.empty()) return;
    // Climbs from the front hit, so a picture inside a control still grabs it. Hits further back
    // are not tried.
    for (SceneObject* o = hits.front().object; o; o = o->Parent()) {
        for (auto& c : o->Components()) {
            auto* ctl = dynamic_cast<OnScreenControl*>(c.get());
            if (!ctl || !ctl->IsActiveAndEnabled()) continue;
            ctl->Press(at, InputState::Get());
            _grips.push_back({pointer, Ref<OnScreenControl>(ctl), at});
            return;
        }
    }
}

void UiSystem::Drag(int pointer, Vec2 at) {
    for (auto& g : _grips) {
        if (g.pointer != pointer) continue;
        if (OnScreenControl* c = g.control.Get(); c && c->Held()) c->Hold(at, at - g.last, InputState::Get());
        // Kept up to date even when the control has let go, so a move from 100 to 112 counts as 12
        // and not as the whole drag.
        g.last = at;
    }
}

void UiSystem::LetGo(int pointer) {
    for (auto& g : _grips)
        if (g.pointer == pointer)
            if (OnScreenControl* c = g.control.Get(); c && c->Held()) c->Release(InputState::Get());
    std::erase_if(_grips, [&](const Grip& g) { return g.pointer == pointer; });
}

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
    // The handle is copied and the press removed before any handler runs, so nothing below relies
    // on the list.
    _presses.erase(it);
    if (!click || !pressed) return;
    SceneObject* now = UI::ClickTarget(at);
    // Press and release must find the same object, so sliding from one button to another clicks
    // neither. The handle was tested above, so a match also means there is an object.
    if (now == pressed.Get()) UI::ClickObject(*now, at, button);
}

void UiSystem::BeginFrame(Runtime&) {
    if (Screen::Version() != _screenVersion) {
        _screenVersion = Screen::Version();
        RectTransform::LayoutAll();
    }
    const InputState& in = InputState::Get();
    // The left mouse button. A press and a release in one frame (a scripted click) is a click.
    const Vec2 mouse = in.MousePosition();
    if (in.MouseButtonDown(0)) {
        Pressed(-1, mouse);
        Grab(-1, mouse);
    } else if (in.MouseButton(0)) {
        Drag(-1, mouse);
    }
    if (in.MouseButtonUp(0)) {
        Released(-1, mouse, true, 0);
        LetGo(-1);
    }
    // Touches: a finger lifted over what it went down on clicks it; a cancelled one does not.
    for (const Touch& t : in.Touches()) {
        switch (t.phase) {
            case TouchPhase::Began:
                Pressed(t.fingerId, t.position);
                Grab(t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                Drag(t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                Released(t.fingerId, t.position, t.phase == TouchPhase::Ended, 0);
                LetGo(t.fingerId);
                break;
        }
    }
}

void UiSystem::Render(Runtime&) { GUI::BeginPass(); }

}  // namespace hp
