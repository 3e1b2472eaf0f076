/*
 * Drives objects and components from creation through their hooks to the release of their memory.
 * CreateObject and OnAttached bring them in, Awaken runs the creation hooks and queues scripts for
 * RunPendingStarts, and RunHook then visits those that have started. Destroying happens in two
 * stages: the hooks run and the object is marked destroyed, but its memory stays until Sweep, so
 * raw pointers held by loops and lists remain readable in between. Hooks may create, switch or
 * destroy other objects, which is why the loops here use indexes or copies.
 */
#include "host/scene/ObjectLifetime.h"

#include <chrono>

#include <algorithm>

#include "host/HostAccess.h"
#include "host/scene/FrameClock.h"
#include "host/scene/Scheduler.h"

namespace hp {

SceneObject* ObjectLifetime::CreateObject(std::string name, SceneObject* parent, bool active) {
    auto obj = std::make_unique<SceneObject>(std::move(name));
    SceneObject* raw = obj.get();
    HostAccess::ActiveSelf(*raw) = active;
    _objects.push_back(std::move(obj));
    HostAccess::Registered(*raw) = true;
    HostAccess::Order(*raw) = _index.NextObjectOrder();
    HostAccess::Parent(*raw) = parent;
    if (parent)
        HostAccess::Children(*parent).push_back(raw);
    else
        _roots.push_back(raw);
    HostAccess::UpdateWorld(*raw);
    // An object made active under an inactive parent keeps its own flag but is inactive in the
    // hierarchy, so OnAttached does not wake its components yet; OnActiveChanged does so later.
    HostAccess::ActiveInHierarchy(*raw) = active && (!parent || parent->ActiveInHierarchy());
    return raw;
}

void ObjectLifetime::OnAttached(Component* c) {
    _index.Add(*c);
    SceneObject& o = *c->Object();
    if (o.ActiveInHierarchy() && !HostAccess::Awake(*c)) Awaken(o);
}

// Creates (Awake, then OnEnable) every not yet created component of an active object.
void ObjectLifetime::Awaken(SceneObject& obj) {
    for (size_t i = 0; i < obj.Components().size(); ++i) {
        // The list is read again on each turn because an Awake hook may attach components and move
        // its storage. The component itself stays where it is.
        Component* c = obj.Components()[i].get();
        if (HostAccess::Awake(*c) || c->IsDestroyed()) continue;
        // Set before the hook runs: if Awake attaches another component, OnAttached enters Awaken
        // again for the same object and must not wake this one twice.
        HostAccess::Awake(*c) = true;
        if (auto* s = dynamic_cast<SceneScript*>(c)) {
            static constexpr uint8_t kBits[kHookLists] = {kHookFixedUpdate, kHookUpdate, kHookLateUpdate,
                                                          kHookOnGUI};
            for (int l = 0; l < kHookLists; ++l)
                if (HostAccess::Hooks(*s) & kBits[l]) _hookScripts[l].push_back(s);
            // Start is put off to RunPendingStarts. Until then RunHook skips the script, although
            // it is already in its hook lists.
            _pendingStart.push_back(s);
            _startsDue = true;
        }
        c->Awake();
        // Checked after Awake, since that hook may have disabled or destroyed the component or
        // switched its object off.
        if (c->Enabled() && !c->IsDestroyed() && obj.ActiveInHierarchy()) EnableComponent(*c);
    }
}

void ObjectLifetime::EnableComponent(Component& c) {
    // EnabledCalled pairs the hooks: OnEnable runs once until DisableComponent clears the flag,
    // and OnDisable runs only after an OnEnable. Callers can therefore call either one repeatedly.
    if (HostAccess::EnabledCalled(c) || c.IsDestroyed()) return;
    HostAccess::EnabledCalled(c) = true;
    c.OnEnable();
}

void ObjectLifetime::DisableComponent(Component& c) {
    if (!HostAccess::EnabledCalled(c)) return;
    HostAccess::EnabledCalled(c) = false;
    c.OnDisable();
}

void ObjectLifetime::OnEnabledChanged(Component* c) {
    _startsDue = true;
    SceneObject& o = *c->Object();
    if (!o.ActiveInHierarchy() || c->IsDestroyed()) return;
    // The component was attached while its object was inactive or has otherwise not been woken;
    // Awaken runs Awake first and then OnEnable if it is enabled.
    if (!HostAccess::Awake(*c)) {
        Awaken(o);
        return;
    }
    if (c->Enabled())
        EnableComponent(*c);
    else
        DisableComponent(*c);
}

void ObjectLifetime::OnActiveChanged(SceneObject* obj) {
    // Flags first for the whole branch, then the hooks, parents before children. Hooks may switch
    // other objects, whose nested call appends after these entries and takes its own off again.
    _startsDue = true;
    const size_t first = _activeChanges.size();
    auto propagate = [&](auto&& self, SceneObject& o, bool parentActive) -> void {
        bool now = parentActive && o.ActiveSelf() && !o.IsDestroyed();
        if (now != o.ActiveInHierarchy()) {
            HostAccess::ActiveInHierarchy(o) = now;
            _activeChanges.emplace_back(&o, now);
        }
        for (auto* ch : o.Children()) self(self, *ch, now);
    };
    propagate(propagate, *obj, obj->Parent() ? obj->Parent()->ActiveInHierarchy() : true);
    const size_t end = _activeChanges.size();
    for (size_t k = first; k < end; ++k) {
        // Copied, not referenced, because a nested call may grow _activeChanges and move its
        // entries.
        const auto [o, active] = _activeChanges[k];
        if (active) {
            // A hook that ran earlier in this loop may have switched the object off again.
            if (!o->ActiveInHierarchy()) continue;
            Awaken(*o);
            // Awaken handles components that were never woken; this loop enables again those woken
            // during an earlier active spell.
            for (size_t i = 0; i < o->Components().size(); ++i) {
                Component* c = o->Components()[i].get();
                if (HostAccess::Awake(*c) && c->Enabled() && o->ActiveInHierarchy()) EnableComponent(*c);
            }
        } else {
            for (size_t i = 0; i < o->Components().size(); ++i) {
                Component* c = o->Components()[i].get();
                DisableComponent(*c);
                if (HostAccess::RoutineCount(*c) > 0) _scheduler.StopAll(*c);
            }
        }
    }
    _activeChanges.resize(first);
}

void ObjectLifetime::DontDestroyOnLoad(SceneObject* obj) {
    if (!obj) return;
    // The mark goes on the root because DestroyScene decides about whole trees by their roots.
    HostAccess::SurvivesLoad(*obj->Root()) = true;
}

void ObjectLifetime::Destroy(SceneObject* obj, float delay) {
    if (!obj || obj->IsDestroyed()) return;
    if (delay > 0) {
        // The object is not marked as pending here, so a plain Destroy can still take it before
        // the delay ends. With delay 2 at time 10 it falls due at 12 and goes in the first Sweep
        // at or after that time.
        _timedDestroys.push_back({obj, nullptr, _clock.TimeSinceStart() + delay});
        return;
    }
    if (HostAccess::PendingDestroy(*obj)) return;
    HostAccess::PendingDestroy(*obj) = true;
    _destroyObjects.emplace_back(obj);
}

void ObjectLifetime::Destroy(Component* c, float delay) {
    if (!c || c->IsDestroyed()) return;
    if (delay > 0) {
        _timedDestroys.push_back({nullptr, c, _clock.TimeSinceStart() + delay});
        return;
    }
    if (HostAccess::PendingRemove(*c)) return;
    HostAccess::PendingRemove(*c) = true;
    _destroyComponents.emplace_back(c);
}

void ObjectLifetime::DestroyImmediate(SceneObject* obj) {
    if (obj && !obj->IsDestroyed()) DestroyTree(*obj);
}

void ObjectLifetime::DestroyImmediate(Component* c) {
    if (c && !c->IsDestroyed()) DestroyComponentNow(*c);
}

void ObjectLifetime::DestroyComponentNow(Component& c) {
    DisableComponent(c);
    if (HostAccess::RoutineCount(c) > 0) _scheduler.StopAll(c);
    _scheduler.CancelInvoke(c, {});
    bool wasAwake = HostAccess::Awake(c);
    // Marked before OnDestroy, so a destroy of the same component requested from that hook returns
    // at once. A component that never had Awake gets no OnDestroy.
    HostAccess::Destroyed(c) = true;
    _index.Removed(c);
    if (wasAwake) c.OnDestroy();
    HostAccess::Kill(c);
    _sweepScripts = true;
}

void ObjectLifetime::DestroyTree(SceneObject& obj, bool detach) {
    if (obj.IsDestroyed()) return;
    // Children go first so that a parent's OnDestroy still sees a consistent object. They stay in
    // the list until it is cleared below: taking each out on its own is quadratic in their number.
    std::vector<SceneObject*> kids = obj.Children();
    // Works on a copy because hooks may change the child list; a child that was moved to another
    // parent meanwhile is left alone.
    for (auto* ch : kids)
        if (ch->Parent() == &obj) DestroyTree(*ch, false);
    for (size_t i = 0; i < obj.Components().size(); ++i)
        if (!obj.Components()[i]->IsDestroyed()) DestroyComponentNow(*obj.Components()[i]);
    HostAccess::Destroyed(obj) = true;
    HostAccess::ActiveInHierarchy(obj) = false;
    HostAccess::Kill(obj);
    _sweepScripts = true;
    if (detach) {
        if (obj.Parent())
            std::erase(HostAccess::Children(*HostAccess::Parent(obj)), &obj);
        else
            std::erase(_roots, &obj);
    }
    HostAccess::Parent(obj) = nullptr;
    HostAccess::Children(obj).clear();
}

void ObjectLifetime::RunPendingStarts() {
    if (!_startsDue) return;
    // Cleared before the pass, so anything switched on or off by a Start hook asks for another
    // pass on the next call.
    _startsDue = false;
    // Scripts made during these Start calls are started in the same pass.
    for (size_t i = 0; i < _pendingStart.size(); ++i) {
        SceneScript* s = _pendingStart[i];
        if (s->IsDestroyed()) {
            _pendingStart[i] = nullptr;
            continue;
        }
        if (!s->IsActiveAndEnabled()) continue;  // waits until it is enabled
        // Finished entries become null rather than being erased, which keeps the indexes steady
        // while Start hooks append new scripts. The erase after the loop removes them.
        _pendingStart[i] = nullptr;
        HostAccess::Started(*s) = true;
        s->Start();
    }
    std::erase(_pendingStart, nullptr);
}

// Scripts made during the pass wait for the next one; one disabled or destroyed before its turn
// is skipped.
template <void (SceneScript::*Hook)()>
void ObjectLifetime::RunHook(HookList list) {
    // The count is fixed here, yet entries are fetched by index because a hook may append scripts
    // and move the storage.
    const size_t n = _hookScripts[list].size();
    for (size_t i = 0; i < n; ++i) {
        SceneScript* s = _hookScripts[list][i];
        if (!HostAccess::Started(*s) || !s->Enabled() || s->IsDestroyed() ||
            !s->Object()->ActiveInHierarchy())
            continue;
        if (!_timed || !HostAccess::AiTimed(*s)) {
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
            // A due time is never negative otherwise, as it is the clock plus a positive delay, so
            // -1 marks the entry for the erase below.
            t.obj = nullptr;
            t.comp = nullptr;
            t.due = -1;
        }
        std::erase_if(_timedDestroys, [](const TimedDestroy& t) { return t.due < 0; });
    }
    // Destroying may queue more destroys (OnDestroy hooks); run until none is left.
    while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
        // Taking the lists out lets OnDestroy hooks queue into empty ones, which the next round of
        // the loop handles.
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
        // These lists hold raw pointers and the test reads through them, so they are cleaned while
        // the scripts still exist. Components and then objects are freed after that.
        for (auto& list : _hookScripts) std::erase_if(list, [](SceneScript* s) { return s->IsDestroyed(); });
        std::erase_if(_pendingStart, [](SceneScript* s) { return s->IsDestroyed(); });
        _index.Sweep();
        for (auto& o : _objects)
            if (!o->IsDestroyed())
                std::erase_if(HostAccess::Components(*o),
                              [](const std::unique_ptr<Component>& c) { return c->IsDestroyed(); });
        std::erase_if(_objects, [](const std::unique_ptr<SceneObject>& o) { return o->IsDestroyed(); });
    }
}

void ObjectLifetime::DestroyScene(bool keepSurvivors) {
    // A copy, since OnDestroy hooks may change _roots. DestroyTree leaves each root in the list,
    // and the single erase below removes them together.
    std::vector<SceneObject*> roots = _roots;
    for (auto* r : roots)
        if (!(keepSurvivors && r->SurvivesLoad())) DestroyTree(*r, false);
    // One pass over the roots for the whole scene, so unloading is linear in its objects.
    std::erase_if(_roots, [](SceneObject* r) { return r->IsDestroyed(); });
    _sweepScripts = true;
    _scheduler.StopOrphans();
    _destroyObjects.clear();
    _destroyComponents.clear();
    Sweep();
    _scheduler.DropCancelledCalls();
}

}  // namespace hp
