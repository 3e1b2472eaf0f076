#pragma once
// The life of the scene's objects and components: creation, the created / enabled / before the
// first frame hooks, activation of whole branches, destroys at once or at the end of the frame,
// and the lists of scripts each frame hook visits.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/scene/ComponentIndex.h"
#include "platform/SceneScript.h"

namespace hp {

class FrameClock;
class Scheduler;

class ObjectLifetime {
public:
    ObjectLifetime(Scheduler& scheduler, const FrameClock& clock) : _scheduler(scheduler), _clock(clock) {}
    ObjectLifetime(const ObjectLifetime&) = delete;
    ObjectLifetime& operator=(const ObjectLifetime&) = delete;

    SceneObject* CreateObject(std::string name, SceneObject* parent, bool active);
    void OnAttached(Component* c);
    void OnActiveChanged(SceneObject* obj);
    void OnEnabledChanged(Component* c);

    // A delay of 0 or less destroys at the end of the frame; a delay, once that much scaled time
    // has passed.
    void Destroy(SceneObject* obj, float delay);
    void Destroy(Component* c, float delay);
    void DestroyImmediate(SceneObject* obj);
    void DestroyImmediate(Component* c);
    void DontDestroyOnLoad(SceneObject* obj);

    const std::vector<SceneObject*>& Roots() const { return _roots; }
    // The components of the scene by type (Scene::FindFirst and FindAll search it).
    ComponentIndex& Index() { return _index; }
    // A root object moved under a parent, or a child became a root.
    void RemoveRoot(SceneObject* obj) { std::erase(_roots, obj); }
    void AddRoot(SceneObject* obj) { _roots.push_back(obj); }
    template <class F>
    void ForEachObject(F&& f) const {
        for (auto& o : _objects)
            if (o && !o->IsDestroyed()) f(*o);
    }

    // Before the first frame: Start of every script that is waiting and enabled.
    void RunPendingStarts();
    // The frame hooks, in creation order, of the scripts whose type has them.
    void RunFixedUpdates();
    void RunUpdates();
    void RunLateUpdates();
    void RunGuis();
    // Seconds the hooks of AI scripts (types that CountsAsAi) took since the last reset.
    double AiSeconds() const { return _aiSeconds; }
    void ResetAiSeconds() { _aiSeconds = 0; }
    // Whether AI hooks are timed at all (the overlay's share of the frame).
    void SetTimed(bool timed) { _timed = timed; }
    // Destroys what is due and frees what was destroyed.
    void Sweep();
    // Destroys the scene's objects, but for those marked to survive loads when `keepSurvivors`.
    void DestroyScene(bool keepSurvivors);

private:
    double _aiSeconds = 0;
    bool _timed = true;
    enum HookList { kFixedList, kUpdateList, kLateList, kGuiList, kHookLists };
    struct TimedDestroy {
        Ref<SceneObject> obj;
        Ref<Component> comp;
        double due;
    };

    void Awaken(SceneObject& obj);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    // `detach` false leaves the object in its parent's (or the roots') list for the caller to clear.
    void DestroyTree(SceneObject& obj, bool detach = true);
    void DestroyComponentNow(Component& c);
    template <void (SceneScript::*Hook)()>
    void RunHook(HookList list);

    Scheduler& _scheduler;
    const FrameClock& _clock;
    std::vector<std::unique_ptr<SceneObject>> _objects;
    std::vector<SceneObject*> _roots;
    ComponentIndex _index;
    // The scripts whose type overrides each hook, in creation order: a frame visits only these.
    std::vector<SceneScript*> _hookScripts[kHookLists];
    std::vector<SceneScript*> _pendingStart;
    // Whether a script may have become ready to start since the last pass (one joined the list,
    // or something was switched on or off): the others wait for such a change.
    bool _startsDue = false;
    std::vector<Ref<SceneObject>> _destroyObjects;
    std::vector<Ref<Component>> _destroyComponents;
    std::vector<TimedDestroy> _timedDestroys;
    // Objects whose activity an OnActiveChanged call changed; kept so switching objects on and off
    // allocates nothing once warm. A nested call works above the entries of the one around it.
    std::vector<std::pair<SceneObject*, bool>> _activeChanges;
    bool _sweepScripts = false;
};

}  // namespace hp
