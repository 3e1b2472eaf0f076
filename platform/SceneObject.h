#pragma once
// An object of the loaded scene: name, tag, layer, active flag, transform, children,
// and the components and scripts attached to it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Arg.h"
#include "platform/ComponentKind.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace hp {

class Component;
struct ObjectBlueprint;

// Which frame hooks a script type overrides (defined with SceneScript).
template <class T>
constexpr uint8_t ScriptHooksOf();

class SceneObject final : public Lived {
public:
    explicit SceneObject(std::string name = "Object");
    ~SceneObject() override;

    const std::string& Name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string t) { _tag = std::move(t); }
    bool CompareTag(std::string_view t) const { return _tag == t; }
    int Layer() const { return _layer; }
    void SetLayer(int l) {
        if (l == _layer) return;
        _layer = l;
        ++s_layerChanges;
    }

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    // Hierarchy
    SceneObject* Parent() const { return _parent; }
    SceneObject* Root();
    const std::vector<SceneObject*>& Children() const { return _children; }
    int ChildCount() const { return static_cast<int>(_children.size()); }
    SceneObject* GetChild(int i) const { return _children.at(static_cast<size_t>(i)); }
    // A descendant by relative path "A/B/C"; none when absent.
    SceneObject* Find(std::string_view path) const;
    void SetParent(SceneObject* parent, bool worldPositionStays = true);
    bool IsChildOf(const SceneObject* ancestor) const;
    // "/Root/Child" path inside its scene.
    std::string Path() const;

    // Transform (world values are cached and kept in step with the local ones).
    Vec3 Position() const { return _worldPos; }
    Quat Rotation() const { return _worldRot; }
    Vec3 LossyScale() const { return _worldScale; }
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetPositionAndRotation(Vec3 p, Quat q);
    Vec3 LocalPosition() const { return _localPos; }
    Quat LocalRotation() const { return _localRot; }
    Vec3 LocalScale() const { return _localScale; }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalScale(Vec3 s);
    Vec3 EulerAngles() const { return _worldRot.EulerAngles(); }
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
    Vec3 LocalEulerAngles() const { return _localRot.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }
    Vec3 Forward() const { return _worldRot * Vec3::Forward(); }
    Vec3 Right() const { return _worldRot * Vec3::Right(); }
    Vec3 Up() const { return _worldRot * Vec3::Up(); }
    void SetForward(Vec3 f) { SetRotation(Quat::LookRotation(f)); }
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 d) const { return _worldRot * d; }
    Vec3 InverseTransformDirection(Vec3 d) const { return _worldRot.Inverse() * d; }
    void LookAt(Vec3 target, Vec3 up = Vec3::Up());
    void Rotate(Vec3 euler, bool worldSpace = false);
    void Translate(Vec3 d, bool worldSpace = false);
    // Bumped on every transform change, so services can sync only what moved.
    uint32_t TransformVersion() const { return _transformVersion; }
    // How many transform changes any object has had: unchanged means nothing moved.
    static uint64_t MoveCount() { return s_moves; }
    // Grows whenever an object's layer changes (the physics queries keep copies of layers).
    static uint64_t LayerChangeCount() { return s_layerChanges; }

    // Components
    template <class T>
    T* GetComponent() const {
        Component* c = FirstComponent(detail::VerdictsFor<T>(), &detail::IsKind<T>);
        return c ? detail::CastTo<T>(c) : nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        auto& v = detail::VerdictsFor<T>();
        for (auto& c : _components)
            if (IsLiveComponentOf(c.get(), v, &detail::IsKind<T>)) out.push_back(detail::CastTo<T>(c.get()));
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> v;
        GetComponents(v);
        return v;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : _children)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return;
        GetComponents(out);
        for (auto* ch : _children) ch->GetComponentsInChildren(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->_parent)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T, class... A>
    T* AddComponent(A&&... a) {
        auto c = std::make_unique<T>(std::forward<A>(a)...);
        T* raw = c.get();
        raw->_hooks = ScriptHooksOf<T>();
        Attach(std::move(c));
        return raw;
    }
    // Adds a component made elsewhere (the scene loader, the registry).
    Component* Attach(std::unique_ptr<Component> c);
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }
    // Grows whenever a component joins or the list is edited: unchanged means the same components.
    uint32_t ComponentStamp() const { return _componentStamp; }
    // How many times any object's component list grew or was edited: unchanged means every
    // object has the components it had.
    static uint64_t ComponentEditCount() { return s_componentEdits; }

    // Calls the named operation on every script of this object that has it; none is fine.
    void SendMessage(std::string_view name, const Arg& arg = {});

    // Whether the object stays when the next scene replaces this one.
    bool SurvivesLoad() const { return _survivesLoad; }
    const std::shared_ptr<const ObjectBlueprint>& Blueprint() const { return _blueprint; }
    void SetBlueprint(std::shared_ptr<const ObjectBlueprint> b) { _blueprint = std::move(b); }
    bool IsDestroyed() const { return _destroyed; }

private:
    friend class HostAccess;
    friend class Component;
    static bool IsLiveComponent(const Component* c);
    static bool IsLiveComponentOf(const Component* c, KindVerdicts& v, bool (*test)(const Component&));
    Component* FirstComponent(KindVerdicts& v, bool (*test)(const Component&)) const;
    void UpdateWorld();
    void SetLocalFromWorld(Vec3 p, Quat q);
    void RecomputeActive(bool parentActive);

    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;  // true once the runtime has placed it in an active branch
    bool _survivesLoad = false;
    bool _destroyed = false;
    bool _pendingDestroy = false;
    bool _registered = false;  // owned by the runtime
    uint64_t _order = 0;       // creation order among the runtime's objects
    SceneObject* _parent = nullptr;
    std::vector<SceneObject*> _children;
    std::vector<std::unique_ptr<Component>> _components;
    // The last GetComponent's answer, for the kind it was asked for, while the list is as it was
    // (grows whenever a component joins or the list is edited): an object is often asked for the
    // same kind many times a frame, and mostly has none.
    mutable const KindVerdicts* _lookupKind = nullptr;
    mutable Component* _lookupFound = nullptr;
    mutable uint32_t _lookupStamp = 0;
    uint32_t _componentStamp = 1;
    std::shared_ptr<const ObjectBlueprint> _blueprint;

    Vec3 _localPos{};
    Quat _localRot{};
    Vec3 _localScale{1, 1, 1};
    Vec3 _worldPos{};
    Quat _worldRot{};
    Vec3 _worldScale{1, 1, 1};
    uint32_t _transformVersion = 0;
    // The physics world's colliders on it: how many static ones, looked at on its step, and the
    // list of moving ones, looked at before each query. A move of an object with moving ones is
    // noted in the log (once until the world reads it), a move of one with static ones in a count.
    uint32_t _stillColliders = 0;
    bool _inMoveLog = false;
    void* _movers = nullptr;
    static inline uint64_t s_moves = 0;
    static inline uint64_t s_stillMoves = 0;
    static inline std::vector<SceneObject*> s_moveLog;
    static inline uint64_t s_layerChanges = 0;
    static inline uint64_t s_componentEdits = 0;
};

}  // namespace hp
