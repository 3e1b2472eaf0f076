#pragma once
// Components attach to scene objects; scripts are components the frame loop drives.

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Routine.h"
#include "platform/SceneObject.h"

namespace hp {

class Collider;
struct TypeInfo;

struct PointerEvent {
    Vec2 position;  // screen pixels from the bottom left
    int button = 0;
};

// The frame hooks the runtime keeps lists for: a script is visited only for those its type overrides.
enum ScriptHook : uint8_t {
    kHookFixedUpdate = 1,
    kHookUpdate = 2,
    kHookLateUpdate = 4,
    kHookOnGUI = 8,
    kHookTriggers = 16,  // any of enter, stay, exit
    kAllHooks = 31,
};

class Component : public Lived {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject* Object() const { return _object; }
    // Shorthand for the transform of the object this component is on.
    SceneObject& Transform() const { return *_object; }
    template <class T>
    T* GetComponent() const {
        return _object->GetComponent<T>();
    }

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool e);
    bool IsActiveAndEnabled() const {
        return _enabled && _awake && _object && _object->ActiveInHierarchy() && !_destroyed;
    }
    bool IsDestroyed() const { return _destroyed; }

    // The registered type (scene-file name, fields, operations); none for unregistered ones.
    const TypeInfo* Type() const { return _type; }
    std::string_view TypeName() const;

    // Lifecycle hooks (the host's components use them to join and leave their services).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class HostAccess;
    friend class SceneObject;
    friend class SceneScript;
    friend class Registry;
    SceneObject* _object = nullptr;
    const TypeInfo* _type = nullptr;
    bool _enabled = true;
    bool _awake = false;          // Awake has run
    bool _enabledCalled = false;  // OnEnable ran without a matching OnDisable
    bool _destroyed = false;
    bool _pendingRemove = false;
    bool _started = false;
    bool _isScript = false;
    uint8_t _hooks = 0;     // the frame hooks the type overrides (ScriptHook bits)
    bool _aiTimed = false;  // its type (or a base) CountsAsAi
    uint32_t _kind = 0;     // number of the concrete type, given when the scene indexes it
    int _routineCount = 0;

protected:
    void MarkScript() { _isScript = true; }
};

class SceneScript : public Component {
public:
    // Every hook until the maker of the script says which ones its type has.
    SceneScript() {
        MarkScript();
        _hooks = kAllHooks;
    }

    // Frame hooks, in the order the frame calls them.
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnPointerClick(const PointerEvent&) {}

    // Routines owned by this script.
    RoutineId StartRoutine(Routine r);
    // Starts the named operation that returns a routine; none when there is no such operation.
    RoutineId StartRoutine(std::string_view name, const Arg& arg = {});
    void StopRoutine(std::string_view name);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Delayed calls of a named operation, in scaled time.
    void Invoke(std::string_view name, float delay);
    void InvokeRepeating(std::string_view name, float delay, float interval);
    void CancelInvoke();
    void CancelInvoke(std::string_view name);
    bool IsInvoking(std::string_view name) const;

    bool Started() const;
};

// A hook counts as overridden when the type (or a base below SceneScript) declares it, or when it
// cannot tell (a hook declared private): then the script is visited as before.
template <class F>
using HookPtr = F SceneScript::*;
// NOLINTBEGIN(bugprone-macro-parentheses): Sig is a type, which parentheses would break.
#define HP_HOOK_BIT(T, Fn, Sig, Bit)                                              \
    [] {                                                                          \
        if constexpr (requires { &T::Fn; })                                       \
            return std::is_same_v<decltype(&T::Fn), HookPtr<Sig>> ? 0 : int(Bit); \
        else                                                                      \
            return int(Bit);                                                      \
    }()
// NOLINTEND(bugprone-macro-parentheses)

template <class T>
constexpr uint8_t ScriptHooksOf() {
    if constexpr (!std::is_base_of_v<SceneScript, T>) {
        return 0;
    } else {
        return static_cast<uint8_t>(HP_HOOK_BIT(T, FixedUpdate, void(), kHookFixedUpdate) |
                                    HP_HOOK_BIT(T, Update, void(), kHookUpdate) |
                                    HP_HOOK_BIT(T, LateUpdate, void(), kHookLateUpdate) |
                                    HP_HOOK_BIT(T, OnGUI, void(), kHookOnGUI) |
                                    HP_HOOK_BIT(T, OnTriggerEnter, void(Collider&), kHookTriggers) |
                                    HP_HOOK_BIT(T, OnTriggerStay, void(Collider&), kHookTriggers) |
                                    HP_HOOK_BIT(T, OnTriggerExit, void(Collider&), kHookTriggers));
    }
}
#undef HP_HOOK_BIT

}  // namespace hp
