#include "host/scene/Runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/scene/SceneLoader.h"
#include "host/trace/Trace.h"
#include "platform/Device.h"
#include "platform/Registry.h"

namespace hp {
namespace {
Runtime* g_current = nullptr;
Component* g_routineOwner = nullptr;  // owner of the routine being resumed (for nested routines)

}  // namespace

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("routine stopped by an error: ") + e.what());
    } catch (...) { Debug::LogError("routine stopped by an unknown error"); }
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    Runtime* rt = Runtime::Current();
    auto* owner = dynamic_cast<SceneScript*>(g_routineOwner);
    if (!rt || !owner) {
        // Outside the scheduler the child simply runs to its first wait and is dropped.
        child.resume();
        return false;
    }
    parent.promise().wait = WaitKind::Child;
    parent.promise().child = &child.promise();
    child.promise().parent = &parent.promise();
    Handle c = std::exchange(child, {});
    if (!rt->StartRoutine(*owner, Routine(c))) {
        // Refused: the owner was destroyed or deactivated, which stopped this routine too. The
        // child is already freed, so nothing may point at it.
        parent.promise().child = nullptr;
        return true;
    }
    // The child may have finished at once: then the parent goes straight on.
    return parent.promise().child != nullptr;
}

Routine::ChildAwaiter::~ChildAwaiter() {
    if (child) child.destroy();
}

Runtime::Runtime(RuntimeOptions opts)
    : _opts(std::move(opts)), _loader(std::make_unique<SceneLoader>(*this)) {
    // Room for what a scene starts, so that play does not grow these.
    _routines.reserve(1024);
    _deadRoutines.reserve(256);
    _previous = g_current;
    g_current = this;
}

Runtime::~Runtime() {
    UnloadScene(false);
    for (auto& s : _routines)
        if (s.handle) s.handle.destroy();
    _routines.clear();
    g_current = _previous;
}

Runtime* Runtime::Current() { return g_current; }

void Runtime::AddSystem(EngineSystem* s) {
    _systems.push_back(s);
    std::stable_sort(_systems.begin(), _systems.end(),
                     [](EngineSystem* a, EngineSystem* b) { return a->Order() < b->Order(); });
}

void Runtime::RemoveSystem(EngineSystem* s) { std::erase(_systems, s); }

// ---------------------------------------------------------------- objects and lifecycle

SceneObject* Runtime::CreateObject(std::string name, SceneObject* parent, bool active) {
    auto obj = std::make_unique<SceneObject>(std::move(name));
    SceneObject* raw = obj.get();
    raw->_activeSelf = active;
    _objects.push_back(std::move(obj));
    raw->_registered = true;
    raw->_parent = parent;
    if (parent)
        parent->_children.push_back(raw);
    else
        _roots.push_back(raw);
    raw->UpdateWorld();
    raw->_activeInHierarchy = active && (!parent || parent->_activeInHierarchy);
    return raw;
}

void Runtime::OnAttached(Component* c) {
    SceneObject& o = *c->_object;
    if (o._activeInHierarchy && !c->_awake) Awaken(o);
}

// Creates (Awake, then OnEnable) every not yet created component of an active object.
void Runtime::Awaken(SceneObject& obj) {
    for (size_t i = 0; i < obj._components.size(); ++i) {
        Component* c = obj._components[i].get();
        if (c->_awake || c->_destroyed) continue;
        c->_awake = true;
        if (auto* s = dynamic_cast<SceneScript*>(c)) {
            _scripts.push_back(s);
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

void Runtime::EnableComponent(Component& c) {
    if (c._enabledCalled || c._destroyed) return;
    c._enabledCalled = true;
    c.OnEnable();
}

void Runtime::DisableComponent(Component& c) {
    if (!c._enabledCalled) return;
    c._enabledCalled = false;
    c.OnDisable();
}

void Runtime::OnEnabledChanged(Component* c) {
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

void Runtime::OnActiveChanged(SceneObject* obj) {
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
                if (c->_routineCount > 0) StopAllRoutines(*c);
            }
        }
    }
    _activeChanges.resize(first);
}

void Runtime::DontDestroyOnLoad(SceneObject* obj) {
    if (!obj) return;
    obj->Root()->_survivesLoad = true;
}

void Runtime::Destroy(SceneObject* obj, float delay) {
    if (!obj || obj->_destroyed) return;
    if (delay > 0) {
        _timedDestroys.push_back({obj, nullptr, _time + delay});
        return;
    }
    if (obj->_pendingDestroy) return;
    obj->_pendingDestroy = true;
    _destroyObjects.emplace_back(obj);
}

void Runtime::Destroy(Component* c, float delay) {
    if (!c || c->_destroyed) return;
    if (delay > 0) {
        _timedDestroys.push_back({nullptr, c, _time + delay});
        return;
    }
    if (c->_pendingRemove) return;
    c->_pendingRemove = true;
    _destroyComponents.emplace_back(c);
}

void Runtime::DestroyImmediate(SceneObject* obj) {
    if (obj && !obj->_destroyed) DestroyTree(*obj);
}

void Runtime::DestroyImmediate(Component* c) {
    if (c && !c->_destroyed) DestroyComponentNow(*c);
}

void Runtime::DestroyComponentNow(Component& c) {
    DisableComponent(c);
    if (c._routineCount > 0) StopAllRoutines(c);
    CancelInvoke(c, {});
    bool wasAwake = c._awake;
    c._destroyed = true;
    if (wasAwake) c.OnDestroy();
    c.Kill();
    _sweepScripts = true;
}

void Runtime::DestroyTree(SceneObject& obj, bool detach) {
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

// ---------------------------------------------------------------- dispatch

bool Runtime::CallOp(Component& c, std::string_view name, const Arg& arg) {
    const TypeInfo* t = c.Type();
    const OpInfo* op = t ? t->FindOp(name) : nullptr;
    if (!op) return false;
    if (op->routine) {
        if (auto* s = dynamic_cast<SceneScript*>(&c)) StartRoutine(*s, op->routine(c, arg), op->name);
    } else if (op->call) {
        op->call(c, arg);
    }
    return true;
}

void Runtime::SendMessage(SceneObject& obj, std::string_view name, const Arg& arg) {
    if (obj._destroyed) return;
    Ref<SceneObject> keep(&obj);
    for (size_t i = 0; i < obj._components.size() && keep; ++i) {
        Component* c = obj._components[i].get();
        if (c->_destroyed || !c->_awake || !c->_isScript) continue;
        CallOp(*c, name, arg);
    }
}

void Runtime::DeliverTrigger(SceneObject& obj, TriggerPhase phase, Collider& other) {
    if (obj._destroyed || !obj._activeInHierarchy) return;
    Ref<SceneObject> keep(&obj);
    // Trigger hooks reach disabled scripts too, so a trigger can switch its script back on.
    for (size_t i = 0; i < obj._components.size() && keep; ++i) {
        Component* c = obj._components[i].get();
        if (c->_destroyed || !c->_awake || !c->_isScript || !(c->_hooks & kHookTriggers)) continue;
        auto* s = static_cast<SceneScript*>(c);
        switch (phase) {
            case TriggerPhase::Enter:
                s->OnTriggerEnter(other);
                break;
            case TriggerPhase::Stay:
                s->OnTriggerStay(other);
                break;
            case TriggerPhase::Exit:
                s->OnTriggerExit(other);
                break;
        }
    }
}

// ---------------------------------------------------------------- routines

RoutineId Runtime::StartRoutine(SceneScript& owner, Routine r, std::string_view name) {
    if (!r.Valid() || owner._destroyed) return {};
    // Deactivating an object stops its routines, so none may start while it is inactive.
    if (!owner._object || !owner._object->_activeInHierarchy) {
        Debug::LogWarning("Routine " + (name.empty() ? std::string() : "\"" + std::string(name) + "\" ") +
                          "not started: " + (owner._object ? owner._object->Path() : std::string("?")) +
                          " is inactive");
        return {};
    }
    Routine::Handle h = r.Release();
    uint64_t id = _nextRoutineId++;
    _routines.push_back({h, &owner, name, id, false});
    ++owner._routineCount;
    Resume(_routines.size() - 1);
    return RoutineId{id};
}

void Runtime::Resume(size_t index) {
    Routine::Handle h = _routines[index].handle;
    Component* prev = g_routineOwner;
    g_routineOwner = _routines[index].owner;
    h.promise().wait = WaitKind::None;
    h.resume();
    g_routineOwner = prev;
    if (h.done()) _routines[index].stopped = true;
}

bool Runtime::Due(Routine::promise_type& p, bool endOfFrame) const {
    if (endOfFrame) return p.wait == WaitKind::EndOfFrame;
    switch (p.wait) {
        case WaitKind::NextFrame:
            return p.yieldFrame < _frame;
        case WaitKind::Seconds:
            return p.yieldFrame < _frame && _time >= p.resumeAt;
        case WaitKind::RealSeconds:
            return p.yieldFrame < _frame && _realTime >= p.resumeAt;
        case WaitKind::Until:
            return p.yieldFrame < _frame && p.condition && p.condition();
        case WaitKind::While:
            return p.yieldFrame < _frame && !(p.condition && p.condition());
        case WaitKind::Child:
            return p.child == nullptr;
        default:
            return false;
    }
}

void Runtime::ResumeRoutines(bool endOfFrame) {
    const size_t n = _routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineSlot& s = _routines[i];
        if (s.stopped) continue;
        if (!Due(s.handle.promise(), endOfFrame)) continue;
        Resume(i);
    }
    // Finished and stopped routines are freed after the pass, never while one runs.
    FreeStoppedRoutines();
}

void Runtime::FreeStoppedRoutines() {
    bool any = false;
    for (auto& s : _routines)
        if (s.stopped) {
            any = true;
            break;
        }
    if (!any) return;
    // The dead wait in a list kept for the purpose (freeing one may free more in its turn).
    const size_t base = _deadRoutines.size();
    size_t w = 0;
    for (size_t r = 0; r < _routines.size(); ++r) {
        if (_routines[r].stopped)
            _deadRoutines.push_back(_routines[r]);
        else
            _routines[w++] = _routines[r];
    }
    _routines.resize(w);
    for (size_t i = base; i < _deadRoutines.size(); ++i) {
        RoutineSlot d = _deadRoutines[i];
        DestroySlot(d);
    }
    _deadRoutines.resize(base);
}

void Runtime::DestroySlot(RoutineSlot& s) {
    auto& p = s.handle.promise();
    if (p.parent && p.parent->child == &p) p.parent->child = nullptr;
    if (p.child && p.child->parent == &p) p.child->parent = nullptr;
    --s.owner->_routineCount;
    s.handle.destroy();
}

void Runtime::StopRoutines(const Component& owner, std::string_view name) {
    if (owner._routineCount == 0) return;
    for (auto& s : _routines)
        if (s.owner == &owner && s.name == name) s.stopped = true;
}

void Runtime::StopRoutine(const Component& owner, RoutineId id) {
    for (auto& s : _routines)
        if (s.owner == &owner && s.id == id.value) s.stopped = true;
}

void Runtime::StopAllRoutines(const Component& owner) {
    if (owner._routineCount == 0) return;
    for (auto& s : _routines)
        if (s.owner == &owner) s.stopped = true;
}

// ---------------------------------------------------------------- delayed calls

void Runtime::Invoke(SceneScript& owner, std::string_view name, float delay, float interval) {
    _delayed.push_back({Ref<Component>(&owner), std::string(name), _time + std::max(0.0f, delay), interval});
}

void Runtime::CancelInvoke(const Component& owner, std::string_view name) {
    for (auto& d : _delayed)
        if (d.owner.Get() == &owner && (name.empty() || d.name == name)) d.owner = nullptr;
}

bool Runtime::IsInvoking(const Component& owner, std::string_view name) const {
    for (auto& d : _delayed)
        if (d.owner.Get() == &owner && (name.empty() || d.name == name)) return true;
    return false;
}

void Runtime::RunDelayedCalls() {
    const size_t n = _delayed.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = _delayed[i].owner.Get();
        if (!c || c->_destroyed || _time < _delayed[i].due) continue;
        std::string name = _delayed[i].name;
        if (_delayed[i].interval < 0)
            _delayed[i].owner = nullptr;
        else
            _delayed[i].due += std::max(_delayed[i].interval, 1e-6f);
        CallOp(*c, name, {});
    }
    std::erase_if(_delayed, [](const Delayed& d) { return !d.owner; });
}

// ---------------------------------------------------------------- time

void Runtime::SetTimeScale(float s) {
    if (s < 0) s = 0;
    if (s == _timeScale) return;
    _timeScale = s;
    trace::Emit("timescale", {{"value", s}});
}

// ---------------------------------------------------------------- the frame

void Runtime::RunPendingStarts() {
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
void Runtime::RunHook(HookList list) {
    const size_t n = _hookScripts[list].size();
    for (size_t i = 0; i < n; ++i) {
        SceneScript* s = _hookScripts[list][i];
        if (s->_started && s->_enabled && !s->_destroyed && s->_object->_activeInHierarchy) (s->*Hook)();
    }
}

void Runtime::RunFixedSteps() {
    _fixedAccumulator += _dt;
    int steps = 0;
    while (_fixedAccumulator >= kFixedDt && steps < kMaxFixedSteps) {
        _fixedAccumulator -= kFixedDt;
        ++steps;
        _inFixedStep = true;
        RunHook<&SceneScript::FixedUpdate>(kFixedList);
        for (auto* sys : _systems) sys->FixedStep(*this, kFixedDt);
        _inFixedStep = false;
    }
    // A long stall does not turn into a burst of catch-up steps later.
    if (steps == kMaxFixedSteps && _fixedAccumulator >= kFixedDt) _fixedAccumulator = 0;
}

void Runtime::HeldFrame(float realDt) {
    _realDt = realDt;
    _dt = 0;
    _realTime += realDt;
    if (_sampleInput) _sampleInput(_frame);
    for (auto* sys : _systems) sys->BeginFrame(*this);
    for (auto* sys : _systems) sys->Render(*this);
    Sweep();
    for (auto* sys : _systems) sys->EndFrame(*this);
    if (!_pendingScene.empty()) ReplaceScene();
}

void Runtime::Frame(float realDt) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    auto since = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    realDt = std::clamp(realDt, 0.0f, 1.0f / 3.0f);
    ++_frame;
    if (_held) {
        HeldFrame(realDt);
        return;
    }
    _realDt = realDt;
    _dt = realDt * _timeScale;
    _time += _dt;
    _realTime += realDt;

    // 1. input
    if (_sampleInput) _sampleInput(_frame);
    for (auto* sys : _systems) sys->BeginFrame(*this);
    const auto t1 = Clock::now();
    // 2. before the first frame
    RunPendingStarts();
    // 3. physics
    RunFixedSteps();
    const auto t2 = Clock::now();
    // 4. per-frame hooks
    {
        RunHook<&SceneScript::Update>(kUpdateList);
        for (auto* sys : _systems) sys->AfterUpdate(*this);
    }
    // 5. routines and delayed calls
    ResumeRoutines(false);
    RunDelayedCalls();
    // 6. after all per-frame work
    { RunHook<&SceneScript::LateUpdate>(kLateList); }
    const auto t3 = Clock::now();
    // 7. rendering, then the immediate-mode GUI pass
    for (auto* sys : _systems) sys->Render(*this);
    const auto t4 = Clock::now();
    { RunHook<&SceneScript::OnGUI>(kGuiList); }
    // 8. end of frame
    ResumeRoutines(true);
    // 9. destroys, removals, scene replacement
    Sweep();
    const auto t5 = Clock::now();
    for (auto* sys : _systems) sys->EndFrame(*this);
    const auto t6 = Clock::now();
    _frameTimes = {since(t0, t1), since(t1, t2), since(t2, t3) + since(t4, t5), since(t3, t4) + since(t5, t6),
                   since(t0, t6)};
    if (!_pendingScene.empty()) ReplaceScene();
}

void Runtime::Sweep() {
    if (!_timedDestroys.empty()) {
        for (auto& t : _timedDestroys) {
            if (_time < t.due) continue;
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
        FreeStoppedRoutines();
        std::erase_if(_scripts, [](SceneScript* s) { return s->_destroyed; });
        for (auto& list : _hookScripts) std::erase_if(list, [](SceneScript* s) { return s->_destroyed; });
        std::erase_if(_pendingStart, [](SceneScript* s) { return s->_destroyed; });
        for (auto& o : _objects)
            if (!o->_destroyed)
                std::erase_if(o->_components,
                              [](const std::unique_ptr<Component>& c) { return c->_destroyed; });
        std::erase_if(_objects, [](const std::unique_ptr<SceneObject>& o) { return o->_destroyed; });
    }
}

// ---------------------------------------------------------------- scenes

bool Runtime::SceneExists(std::string_view name) const { return _loader->Exists(name); }

std::string Runtime::ScenePath(std::string_view name) const {
    return _opts.contentDir + "/scenes/" + std::string(name) + ".json";
}

std::string Runtime::PrefabPath(std::string_view name) const {
    return _opts.contentDir + "/prefabs/" + std::string(name) + ".json";
}

bool Runtime::RequestLoad(std::string_view name) {
    if (!SceneExists(name)) {
        Debug::LogError("Scene '" + std::string(name) +
                        "' is not in the content folder; the load is refused");
        return false;
    }
    _pendingScene = std::string(name);
    return true;
}

void Runtime::ReplaceScene() {
    std::string name = std::move(_pendingScene);
    _pendingScene.clear();
    LoadSceneNow(name);
}

void Runtime::UnloadScene(bool keepSurvivors) {
    _unloading = true;
    for (auto* sys : _systems) sys->OnSceneUnloading(*this);
    std::vector<SceneObject*> roots = _roots;
    for (auto* r : roots)
        if (!(keepSurvivors && r->_survivesLoad)) DestroyTree(*r, false);
    // One pass over the roots for the whole scene, so unloading is linear in its objects.
    std::erase_if(_roots, [](SceneObject* r) { return r->_destroyed; });
    _sweepScripts = true;
    for (auto& s : _routines)
        if (s.owner->_destroyed) s.stopped = true;
    _destroyObjects.clear();
    _destroyComponents.clear();
    Sweep();
    std::erase_if(_delayed, [](const Delayed& d) { return !d.owner; });
    _unloading = false;
}

void Runtime::LoadSceneNow(const std::string& name) {
    auto progress = [&](float p) {
        if (_loadObserver) _loadObserver(name, p);
    };
    progress(0.0f);
    // The new scene is read and checked before the old one goes, so bad content never leaves
    // the game without a scene.
    auto parsed = _loader->ParseScene(name);
    progress(0.2f);
    UnloadScene(true);
    _sceneName = name;
    _levelLoadTime = _time;
    _fixedAccumulator = 0;
    trace::Emit("scene", {{"name", name}});
    progress(0.3f);
    _loader->Build(*parsed);
    progress(0.6f);
    // The services' own preparation (navigation meshes above all) is the rest of the way.
    for (size_t i = 0; i < _systems.size(); ++i) {
        _systems[i]->OnSceneLoaded(*this);
        progress(0.6f + 0.4f * static_cast<float>(i + 1) / static_cast<float>(_systems.size()));
    }
}

void Runtime::LoadSceneFromText(const std::string& name, const std::string& json,
                                const std::string& fileLabel) {
    auto parsed = _loader->ParseSceneText(json, fileLabel);
    UnloadScene(true);
    _sceneName = name;
    _levelLoadTime = _time;
    _fixedAccumulator = 0;
    trace::Emit("scene", {{"name", name}});
    _loader->Build(*parsed);
    for (auto* sys : _systems) sys->OnSceneLoaded(*this);
}

SceneObject* Runtime::Instantiate(const SceneObject& original, SceneObject* parent, const Vec3* pos,
                                  const Quat* rot) {
    return _loader->Copy(original, parent, pos, rot);
}

SceneObject* Runtime::InstantiatePrefab(std::string_view name, SceneObject* parent, const Vec3* pos,
                                        const Quat* rot) {
    try {
        return _loader->InstantiatePrefab(name, parent, pos, rot);
    } catch (const SceneError& e) {
        Debug::LogError(e.what());
        return nullptr;
    }
}

}  // namespace hp
