#pragma once
// A scene event: a list of named operations set in the scene file, plus listeners added in
// code, all called by Invoke(). Buttons hold one for their clicks; scripts hold them for
// their own events ("on death", "on touch").
//
// In a scene file, a list of calls:
//   "onClick": [
//     {"target": {"ref": "/Menu"}, "component": "MainMenu", "op": "OnBtnPlay"},
//     {"target": {"ref": "/Utils"}, "component": "Utils2", "op": "LoadScene", "arg": "Town"},
//     {"target": {"ref": "/Menu/Pause"}, "component": "SceneObject", "op": "SetActive", "arg": false}
//   ]
// "component" names a registered type (optional: the first component with the operation);
// "SceneObject" with "SetActive" shows or hides the target; "SetEnabled" (with true or false)
// works on any component. Without "target", "component" must name a type: the call goes to the
// first live component of that type wherever it is (objects kept from earlier scenes included),
// and does nothing when there is none. "arg" (optional) is a text, a number (a whole number arrives as
// int, else as float), true/false, an object reference {"ref": "/path"} (arrives as
// SceneObject*) or an audio clip {"clip": "name"} (arrives as AudioClip).

#include <functional>
#include <string>
#include <vector>

#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"

namespace hp {

struct EventCall {
    Ref<SceneObject> target;  // not set: the first live `component` anywhere
    std::string component;    // registered type name; empty: the first component with `op`
    std::string op;
    Arg arg;  // empty, std::string, int, float, bool, Ref<SceneObject> or AudioClip
};

class EventBinding {
public:
    std::vector<EventCall> calls;

    // Runs every call of the scene file, in order, then every listener. A call whose target
    // is gone is skipped; one that names no existing operation writes a log line.
    void Invoke() const;

    // A listener that lives as long as `owner` (skipped once it is destroyed).
    void AddListener(Component* owner, std::function<void()> fn);
    // A listener that lives as long as the binding.
    void AddListener(std::function<void()> fn) { AddListener(nullptr, std::move(fn)); }
    // Removes every listener added with `owner` (and those whose owner is destroyed).
    void RemoveListeners(const Component* owner);
    void RemoveAllListeners() { _listeners.clear(); }
    size_t ListenerCount() const { return _listeners.size(); }
    bool Empty() const { return calls.empty() && _listeners.empty(); }

private:
    struct Listener {
        Ref<Component> owner;
        bool owned = false;
        std::function<void()> fn;
    };
    std::vector<Listener> _listeners;
};

template <>
struct FieldCodec<EventBinding> {
    static const char* Expected() {
        return "a list of calls {\"target\": {\"ref\": \"/path\"}, \"component\", \"op\", \"arg\"}";
    }
    static bool Read(const FieldValue& v, EventBinding& out, FieldError& err);
};

}  // namespace hp
