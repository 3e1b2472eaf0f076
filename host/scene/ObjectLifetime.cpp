#include "host/scene/ObjectLifetime.h"

#include <chrono>

#include <algorithm>

#include "host/scene/FrameClock.h"
#include "host/scene/Scheduler.h"

namespace hp {

SceneObject* ObjectLifetime::CreateObject(std::string name, SceneObject* parent, bool active) {
    auto obj = std::make_unique<SceneObject>(std::move(name));
    SceneObject* raw = obj.get();
    raw->_activeSelf = active;
    _objects.push_back(std::move(obj));
    raw->_registered = true;
    raw->_order = _index.NextObjectOrder();
    raw->_parent = parent;
    if (parent)
        parent->_children.push_back(raw);
    else
        _roots.push_back(raw);
    raw->UpdateWorld();
    raw->_activeInHierarchy = active && (!parent || parent->_activeInHierarchy);
    return raw;
}

void ObjectLifetime::OnAttached(Component* c) {
    _index.Add(*c);
    SceneObject& o = *c->_object;
    if (o._activeInHierarchy && !c->_awake) Awaken(o);
}

// Creates (Awake, then OnEnable) every not yet created component of an active object.
void ObjectLifetime::Awaken(SceneObject& obj) {
    for (size_t i = 0; i < obj._components.size(); ++i) {
        Component* c = obj._components[i].get();
        if (c->_awake || c->_destroyed) continue;
        c->_awake = true;
        if (auto* s = dynamic_cast<SceneScript*>(c)) {
            static constexpr uint8_t kBits[kHookLists] = {kHookFixedUpdate, kHookUpdate, kHookLateUpdate,
                                                          kHookOnGUI};
            for (int l = 0; l < kHookLists; ++l)
                if (s->_hooks & kBits[l]) _hookScripts[l].push_back(s);
            _pendingStart.push_back(s);
        }
        c->Awake();
        if (c->_enabled && !c->_destroyed && obj._activeInHierarchy) EnableComponent(*c);
    }
}

void ObjectLifetime::EnableComponent(Component& c) {
    if (c._enabledCalled || c._destroyed) return;
    c._enabledCalled = true;
    c.OnEnable();
}

void ObjectLifetime::DisableComponent(Component& c) {
    if (!c._enabledCalled) return;
    c._enabledCalled = false;
    c.OnDisable();
}

void ObjectLifetime::OnEnabledChanged(Component* c) {
    SceneObject& o = *c->_object;
    if (!o._activeInHierarchy || c->_destroyed) return;
    if (!c->_awake) {
        Awaken(o);
        return;
    }
    if (c->_enabled)
        EnableComponent(*c);
    else
        DisableComponent(*c);
}

void ObjectLifetime::OnActiveChanged(SceneObject* obj) {
    // Flags first for the whole branch, then the hooks, parents before children. Hooks may switch
    // other objects, whose nested call appends after these entries and takes its own off again.
    const size_t first = _activeChanges.size();
    auto propagate = [&](auto&& self, SceneObject& o, bool parentActive) -> void {
        bool now = parentActive && o._activeSelf && !o._destroyed;
        if (now != o._activeInHierarchy) {
            o._activeInHierarchy = now;
            _activeChanges.emplace_back(&o, now);
        }
        for (auto* ch : o._children) self(self, *ch, now);
    };
    propagate(propagate, *obj, obj->_parent ? obj->_parent->_activeInHierarchy : true);
    const size_t end = _activeChanges.size();
    for (size_t k = first; k < end; ++k) {
        const auto [o, active] = _activeChanges[k];
        if (active) {
            if (!o->_activeInHierarchy) continue;
            Awaken(*o);
            for (size_t i = 0; i < o->_components.size(); ++i) {
                Component* c = o->_components[i].get();
                if (c->_awake && c->_enabled && o->_activeInHierarchy) EnableComponent(*c);
            }
        } else {
            for (size_t i = 0; i < o->_components.size(); ++i) {
                Component* c = o->_components[i].get();
                DisableComponent(*c);
                if (c->_routineCount > 0) _scheduler.StopAll(*c);
            }
        }
    }
    _activeChanges.resize(first);
}

void ObjectLifetime::DontDestroyOnLoad(SceneObject* obj) {
    if (!obj) return;
    obj->Root()->_survivesLoad = true;
}

void ObjectLifetime::Destroy(SceneObject* obj, float delay) {
    if (!obj || obj->_destroyed) return;
    if (delay > 0) {
        _timedDestroys.push_back({obj, nullptr, _clock.TimeSinceStart() + delay});
        return;
    }
    if (obj->_pendingDestroy) return;
    obj->_pendingDestroy = true;
    _destroyObjects.emplace_back(obj);
}

void ObjectLifetime::Destroy(Component* c, float delay) {
    if (!c || c->_destroyed) return;
    if (delay > 0) {
        _timedDestroys.push_back({nullptr, c, _clock.TimeSinceStart() + delay});
        return;
    }
    if (c->_pendingRemove) return;
    c->_pendingRemove = true;
    _destroyComponents.emplace_back(c);
}

void ObjectLifetime::DestroyImmediate(SceneObject* obj) {
    if (obj && !obj->_destroyed) DestroyTree(*obj);
}

void ObjectLifetime::DestroyImmediate(Component* c) {
    if (c && !c->_destroyed) DestroyComponentNow(*c);
}

void ObjectLifetime::DestroyComponentNow(Component& c) {
    DisableComponent(c);
    if (c._routineCount > 0) _scheduler.StopAll(c);
    _scheduler.CancelInvoke(c, {});
    bool wasAwake = c._awake;
    c._destroyed = true;
    _index.Removed(c);
    if (wasAwake) c.OnDestroy();
    c.Kill();
    _sweepScripts = true;
}

void ObjectLifetime::DestroyTree(SceneObject& obj, bool detach) {
    if (obj._destroyed) return;
    // Children go first so that a parent's OnDestroy still sees a consistent object. They stay in
    // the list until it is cleared below: taking each out on its own is quadratic in their number.
    std::vector<SceneObject*> kids = obj._children;
    for (auto* ch : kids)
        if (ch->_parent == &obj) DestroyTree(*ch, false);
    for (size_t i = 0; i < obj._components.size(); ++i)
        if (!obj._components[i]->_destroyed) DestroyComponentNow(*obj._components[i]);
    obj._destroyed = true;
    obj._activeInHierarchy = false;
    obj.Kill();
    _sweepScripts = true;
    if (detach) {
        if (obj._parent)
            std::erase(obj._parent->_children, &obj);
        else
            std::erase(_roots, &obj);
    }
    obj._parent = nullptr;
    obj._children.clear();
}

void ObjectLifetime::RunPendingStarts() {
    // Scripts made during these Start calls are started in the same pass.
    for (size_t i = 0; i < _pendingStart.size(); ++i) {
        SceneScript* s = _pendingStart[i];
        if (s->_destroyed) {
            _pendingStart[i] = nullptr;
            continue;
        }
        if (!s->IsActiveAndEnabled()) continue;  // waits until it is enabled
        _pendingStart[i] = nullptr;
        s->_started = true;
        s->Start();
    }
    std::erase(_pendingStart, nullptr);
}

// Scripts made during the pass wait for the next one; one disabled or destroyed before its turn
// is skipped.
template <void (SceneScript::*Hook)()>
void ObjectLifetime::RunHook(HookList list) {
    const size_t n = _hookScripts[list].size();
    for (size_t i = 0; i < n; ++i) {
        SceneScript* s = _hookScripts[list][i];
        if (!s->_started || !s->_enabled || s->_destroyed || !s->_object->_activeInHierarchy) continue;
        if (!s->_aiTimed) {
            (s->*Hook)();
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        (s->*Hook)();
        _aiSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}

void ObjectLifetime::RunFixedUpdates() { RunHook<&SceneScript::FixedUpdate>(kFixedList); }
void ObjectLifetime::RunUpdates() { RunHook<&SceneScript::Update>(kUpdateList); }
void ObjectLifetime::RunLateUpdates() { RunHook<&SceneScript::LateUpdate>(kLateList); }
void ObjectLifetime::RunGuis() { RunHook<&SceneScript::OnGUI>(kGuiList); }

void ObjectLifetime::Sweep() {
    if (!_timedDestroys.empty()) {
        for (auto& t : _timedDestroys) {
            if (_clock.TimeSinceStart() < t.due) continue;
            if (auto* o = t.obj.Get()) Destroy(o, 0);
            if (auto* c = t.comp.Get()) Destroy(c, 0);
            t.obj = nullptr;
            t.comp = nullptr;
            t.due = -1;
        }
        std::erase_if(_timedDestroys, [](const TimedDestroy& t) { return t.due < 0; });
    }
    // Destroying may queue more destroys (OnDestroy hooks); run until none is left.
    while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
        auto objs = std::move(_destroyObjects);
        auto comps = std::move(_destroyComponents);
        _destroyObjects.clear();
        _destroyComponents.clear();
        for (auto& c : comps)
            if (auto* p = c.Get()) DestroyComponentNow(*p);
        for (auto& o : objs)
            if (auto* p = o.Get()) DestroyTree(*p);
    }
    if (_sweepScripts) {
        _sweepScripts = false;
        // Routines of destroyed owners go before their owners' memory does.
        _scheduler.FreeStopped();
        for (auto& list : _hookScripts) std::erase_if(list, [](SceneScript* s) { return s->_destroyed; });
        std::erase_if(_pendingStart, [](SceneScript* s) { return s->_destroyed; });
        _index.Sweep();
        for (auto& o : _objects)
            if (!o->_destroyed)
                std::erase_if(o->_components,
                              [](const std::unique_ptr<Component>& c) { return c->_destroyed; });
        std::erase_if(_objects, [](const std::unique_ptr<SceneObject>& o) { return o->_destroyed; });
    }
}

void ObjectLifetime::DestroyScene(bool keepSurvivors) {
    std::vector<SceneObject*> roots = _roots;
    for (auto* r : roots)
        if (!(keepSurvivors && r->_survivesLoad)) DestroyTree(*r, false);
    // One pass over the roots for the whole scene, so unloading is linear in its objects.
    std::erase_if(_roots, [](SceneObject* r) { return r->_destroyed; });
    _sweepScripts = true;
    _scheduler.StopOrphans();
    _destroyObjects.clear();
    _destroyComponents.clear();
    Sweep();
    _scheduler.DropCancelledCalls();
}

}  // namespace hp
