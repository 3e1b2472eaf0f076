#pragma once
// The scene runtime: drives the frame over its parts (the clocks, the scheduler of routines and
// delayed calls, the objects' lifetime and the services) and loads scenes. One runtime is
// current at a time.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/physics/TriggerPhase.h"
#include "host/scene/EngineSystem.h"
#include "host/scene/FrameClock.h"
#include "host/scene/ObjectLifetime.h"
#include "host/scene/Scheduler.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class Collider;
class SceneLoader;

struct RuntimeOptions {
    std::string contentDir;            // scenes in <contentDir>/scenes, prefabs in <contentDir>/prefabs
    float fixedRealDt = 1.0f / 60.0f;  // frame step when running headless
    bool headless = true;
    // Time each frame's parts for the debug overlay (a window's); headless runs have no use for it.
    bool timeFrames = true;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions opts);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime* Current() { return s_current; }

    // Services join the frame here; the runtime does not own them.
    void AddSystem(EngineSystem* s);
    // The one way to a service: the first of type T in the frame, found once and then kept.
    template <class T>
    T* GetSystem() const {
        const size_t slot = SystemSlot<T>();
        if (slot < _systemOfSlot.size() && _systemOfSlot[slot]) [[likely]]
            return static_cast<T*>(_systemOfSlot[slot]);
        // The search stays out of line: every scene query comes this way, and the kept find
        // should cost no more than a load.
        return static_cast<T*>(
            FindSystem(slot, [](EngineSystem* s) { return dynamic_cast<T*>(s) != nullptr; }));
    }
    // The service of type T in the current runtime; none without a runtime or such a service.
    template <class T>
    static T* CurrentSystem() {
        Runtime* rt = Current();
        return rt ? rt->GetSystem<T>() : nullptr;
    }

    // Loads a scene file at once (start-up and tests). Throws SceneError on bad content.
    void LoadSceneNow(const std::string& name);
    // Loads a scene from JSON text (tests); `fileLabel` names it in error messages.
    void LoadSceneFromText(const std::string& name, const std::string& json,
                           const std::string& fileLabel = "<inline>");
    // Requests a load at the end of the frame; false (and a log line) when the name is unknown.
    bool RequestLoad(std::string_view name);
    bool SceneExists(std::string_view name) const;
    const std::string& ActiveSceneName() const { return _sceneName; }
    std::string ScenePath(std::string_view name) const;
    std::string PrefabPath(std::string_view name) const;
    const RuntimeOptions& Options() const { return _opts; }

    // One frame in the order the scripts rely on. `realDt` is capped at 1/3 s.
    void Frame(float realDt);
    void Frame() { Frame(_opts.fixedRealDt); }
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Told how far a scene load has come (0 at its start, 1 when done), so a window can show a
    // loading panel; called on the frame thread in the middle of the load.
    // How far the load step running now has come (0..1), from a service's long preparation (a
    // navigation mesh build), so the observer hears of it between the load's own steps.
    void ReportLoadStep(float fraction);
    void SetLoadObserver(std::function<void(const std::string& scene, float progress)> f) {
        _loadObserver = std::move(f);
    }

    // Input sampling is the first step of the frame.
    void SetInputSampler(std::function<void(uint64_t frame)> f) { _sampleInput = std::move(f); }

    // Objects
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr, bool active = true) {
        return _objects.CreateObject(std::move(name), parent, active);
    }
    // Makes a new object tree from a blueprint (scene loading, prefabs and copies).
    SceneObject* Instantiate(const SceneObject& original, SceneObject* parent, const Vec3* pos,
                             const Quat* rot);
    SceneObject* InstantiatePrefab(std::string_view name, SceneObject* parent, const Vec3* pos,
                                   const Quat* rot);
    void Destroy(SceneObject* obj, float delay) { _objects.Destroy(obj, delay); }
    void Destroy(Component* c, float delay) { _objects.Destroy(c, delay); }
    void DestroyImmediate(SceneObject* obj) { _objects.DestroyImmediate(obj); }
    void DestroyImmediate(Component* c) { _objects.DestroyImmediate(c); }
    void DontDestroyOnLoad(SceneObject* obj) { _objects.DontDestroyOnLoad(obj); }
    const std::vector<SceneObject*>& Roots() const { return _objects.Roots(); }
    ComponentIndex& Index() { return _objects.Index(); }
    // Every object of the scene, in creation order (destroyed ones are skipped).
    template <class F>
    void ForEachObject(F&& f) const {
        _objects.ForEachObject(std::forward<F>(f));
    }

    // Lifecycle entry points used by SceneObject and Component.
    void OnAttached(Component* c) { _objects.OnAttached(c); }
    void OnActiveChanged(SceneObject* obj) { _objects.OnActiveChanged(obj); }
    void OnEnabledChanged(Component* c) { _objects.OnEnabledChanged(c); }
    // A root moved under a parent, or an object became a root.
    void RemoveRoot(SceneObject* obj) { _objects.RemoveRoot(obj); }
    void AddRoot(SceneObject* obj) { _objects.AddRoot(obj); }

    // Dispatch
    // Calls the named operation on one component; false when it has none.
    bool CallOp(Component& c, std::string_view name, const Arg& arg) {
        return _scheduler.CallOp(c, name, arg);
    }
    void SendMessage(SceneObject& obj, std::string_view name, const Arg& arg);
    void DeliverTrigger(SceneObject& obj, TriggerPhase phase, Collider& other);

    // Routines
    RoutineId StartRoutine(SceneScript& owner, Routine r, std::string_view name = {}) {
        return _scheduler.Start(owner, std::move(r), name);
    }
    void StopRoutines(const Component& owner, std::string_view name) { _scheduler.Stop(owner, name); }
    void StopRoutine(const Component& owner, RoutineId id) { _scheduler.Stop(owner, id); }
    void StopAllRoutines(const Component& owner) { _scheduler.StopAll(owner); }
    size_t RoutineCount() const { return _scheduler.RoutineCount(); }

    // Delayed calls
    void Invoke(SceneScript& owner, std::string_view name, float delay, float interval) {
        _scheduler.Invoke(owner, name, delay, interval);
    }
    void CancelInvoke(const Component& owner, std::string_view name) {  // empty name: all
        _scheduler.CancelInvoke(owner, name);
    }
    bool IsInvoking(const Component& owner, std::string_view name) const {
        return _scheduler.IsInvoking(owner, name);
    }

    // Time
    float DeltaTime() const { return _clock.DeltaTime(); }
    float UnscaledDeltaTime() const { return _clock.UnscaledDeltaTime(); }
    float FixedDeltaTime() const { return kFixedDt; }
    double TimeSinceStart() const { return _clock.TimeSinceStart(); }
    double TimeSinceLevelLoad() const { return _clock.TimeSinceLevelLoad(); }
    double RealTime() const { return _clock.RealTime(); }
    float TimeScale() const { return _clock.TimeScale(); }
    void SetTimeScale(float s) { _clock.SetTimeScale(s); }
    uint64_t FrameCount() const { return _clock.FrameCount(); }
    // Where the last frame's time went, in seconds (the debug overlay shows it).
    struct FrameTimes {
        // AI: the hooks of AI scripts and the path following, wherever in the frame they run
        // (out of physics and scripts, which hold the rest).
        double input = 0, physics = 0, scripts = 0, ai = 0, drawing = 0, total = 0;
    };
    const FrameTimes& LastFrameTimes() const { return _frameTimes; }
    bool InFixedStep() const { return _clock.InFixedStep(); }

    // While another screen covers the game (a full-screen ad), its frames are held, as a phone
    // pauses a covered app: from the next frame on only input, the services' BeginFrame, Render
    // and EndFrame run, real time passes and game time does not. The time scale is untouched.
    void HoldFrames(bool held) { _held = held; }
    bool FramesHeld() const { return _held; }
    // True while the objects of a scene are being destroyed (a load replacing it, or the end).
    bool Unloading() const { return _unloading; }

    static constexpr float kFixedDt = FrameClock::kFixedDt;

private:
    template <class T>
    static size_t SystemSlot() {
        static const size_t slot = NextSystemSlot();
        return slot;
    }
    static size_t NextSystemSlot();
    // The first service `is` accepts, kept for the slot; none when no service is of the type.
    [[gnu::noinline]] EngineSystem* FindSystem(size_t slot, bool (*is)(EngineSystem*)) const;
    static inline Runtime* s_current = nullptr;

    void RunFixedSteps();
    // One step of every service, those that CountsAsAi timed as AI.
    template <class Step>
    void RunSystems(Step&& step);
    double _aiSystemSeconds = 0;  // AI services' time of the frame so far
    void HeldFrame();
    void ReplaceScene();
    void UnloadScene(bool keepSurvivors);
    void BeginScene(const std::string& name);

    RuntimeOptions _opts;
    std::vector<EngineSystem*> _systems;
    mutable std::vector<EngineSystem*> _systemOfSlot;  // GetSystem's finds, by type
    std::function<void(uint64_t)> _sampleInput;
    std::function<void(const std::string&, float)> _loadObserver;
    const std::string* _loadingScene = nullptr;  // while LoadSceneNow runs
    float _loadStepFrom = 0, _loadStepTo = 0;    // the part of the progress the step running now covers
    FrameTimes _frameTimes;

    // Declared in this order so that the objects go before the routines that may point at them.
    FrameClock _clock;
    Scheduler _scheduler{_clock};
    ObjectLifetime _objects{_scheduler, _clock};

    std::string _sceneName;
    std::string _pendingScene;
    std::unique_ptr<SceneLoader> _loader;

    bool _held = false;
    bool _unloading = false;
    Runtime* _previous = nullptr;
};

}  // namespace hp
