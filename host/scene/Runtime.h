#pragma once
// The scene runtime: owns the objects of the active scene, runs the frame loop, schedules
// routines and delayed calls, and loads scenes. One runtime is current at a time.

#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/physics/TriggerPhase.h"
#include "host/scene/EngineSystem.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class Collider;
class SceneLoader;
struct ObjectBlueprint;

struct RuntimeOptions {
    std::string contentDir;            // scenes in <contentDir>/scenes, prefabs in <contentDir>/prefabs
    float fixedRealDt = 1.0f / 60.0f;  // frame step when running headless
    bool headless = true;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions opts);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime* Current();

    // Services join the frame here; the runtime does not own them.
    void AddSystem(EngineSystem* s);
    void RemoveSystem(EngineSystem* s);
    template <class T>
    T* GetSystem() const {
        for (auto* s : _systems)
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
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
    void SetLoadObserver(std::function<void(const std::string& scene, float progress)> f) {
        _loadObserver = std::move(f);
    }

    // Input sampling is the first step of the frame.
    void SetInputSampler(std::function<void(uint64_t frame)> f) { _sampleInput = std::move(f); }

    // Objects
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr, bool active = true);
    // Makes a new object tree from a blueprint (scene loading, prefabs and copies).
    SceneObject* Instantiate(const SceneObject& original, SceneObject* parent, const Vec3* pos,
                             const Quat* rot);
    SceneObject* InstantiatePrefab(std::string_view name, SceneObject* parent, const Vec3* pos,
                                   const Quat* rot);
    void Destroy(SceneObject* obj, float delay);
    void Destroy(Component* c, float delay);
    void DestroyImmediate(SceneObject* obj);
    void DestroyImmediate(Component* c);
    void DontDestroyOnLoad(SceneObject* obj);
    const std::vector<SceneObject*>& Roots() const { return _roots; }
    // Every object of the scene, in creation order (destroyed ones are skipped).
    template <class F>
    void ForEachObject(F&& f) const {
        for (auto& o : _objects)
            if (o && !o->_destroyed) f(*o);
    }

    // Lifecycle entry points used by SceneObject and Component.
    void OnAttached(Component* c);
    void OnActiveChanged(SceneObject* obj);
    void OnEnabledChanged(Component* c);

    // Dispatch
    // Calls the named operation on one component; false when it has none.
    bool CallOp(Component& c, std::string_view name, const Arg& arg);
    void SendMessage(SceneObject& obj, std::string_view name, const Arg& arg);
    void DeliverTrigger(SceneObject& obj, TriggerPhase phase, Collider& other);

    // Routines
    RoutineId StartRoutine(SceneScript& owner, Routine r, std::string_view name = {});
    void StopRoutines(const Component& owner, std::string_view name);
    void StopRoutine(const Component& owner, RoutineId id);
    void StopAllRoutines(const Component& owner);
    size_t RoutineCount() const { return _routines.size(); }

    // Delayed calls
    void Invoke(SceneScript& owner, std::string_view name, float delay, float interval);
    void CancelInvoke(const Component& owner, std::string_view name);  // empty name: all
    bool IsInvoking(const Component& owner, std::string_view name) const;

    // Time
    float DeltaTime() const { return _dt; }
    float UnscaledDeltaTime() const { return _realDt; }
    float FixedDeltaTime() const { return kFixedDt; }
    double TimeSinceStart() const { return _time; }
    double TimeSinceLevelLoad() const { return _time - _levelLoadTime; }
    double RealTime() const { return _realTime; }
    float TimeScale() const { return _timeScale; }
    void SetTimeScale(float s);
    uint64_t FrameCount() const { return _frame; }
    // Where the last frame's time went, in seconds (the debug overlay shows it).
    struct FrameTimes {
        double input = 0, physics = 0, scripts = 0, drawing = 0, total = 0;
    };
    const FrameTimes& LastFrameTimes() const { return _frameTimes; }
    bool InFixedStep() const { return _inFixedStep; }

    // While another screen covers the game (a full-screen ad), its frames are held, as a phone
    // pauses a covered app: from the next frame on only input, the services' BeginFrame, Render
    // and EndFrame run, real time passes and game time does not. The time scale is untouched.
    void HoldFrames(bool held) { _held = held; }
    bool FramesHeld() const { return _held; }
    // True while the objects of a scene are being destroyed (a load replacing it, or the end).
    bool Unloading() const { return _unloading; }

    static constexpr float kFixedDt = 0.02f;
    static constexpr int kMaxFixedSteps = 8;

private:
    friend class SceneLoader;
    friend class SceneObject;
    struct RoutineSlot {
        Routine::Handle handle;
        Component* owner;
        std::string_view name;  // names of operations live in the registry
        uint64_t id;
        bool stopped;
    };
    struct Delayed {
        Ref<Component> owner;
        std::string name;
        double due;
        float interval;  // < 0: once
    };

    void Register(SceneObject* obj);
    void Awaken(SceneObject& obj);
    void ActivateTree(SceneObject& obj);
    void DeactivateTree(SceneObject& obj);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    // `detach` false leaves the object in its parent's (or the roots') list for the caller to clear.
    void DestroyTree(SceneObject& obj, bool detach = true);
    void DestroyComponentNow(Component& c);
    void RunPendingStarts();
    void RunFixedSteps();
    void ResumeRoutines(bool endOfFrame);
    void RunDelayedCalls();
    void Sweep();
    void HeldFrame(float realDt);
    void ReplaceScene();
    void UnloadScene(bool keepSurvivors);
    bool Due(Routine::promise_type& p, bool endOfFrame) const;
    void Resume(size_t index);
    void DestroySlot(RoutineSlot& s);
    void FreeStoppedRoutines();

    RuntimeOptions _opts;
    std::vector<EngineSystem*> _systems;
    std::function<void(uint64_t)> _sampleInput;

    std::vector<std::unique_ptr<SceneObject>> _objects;
    std::vector<SceneObject*> _roots;
    std::vector<SceneScript*> _scripts;  // every script, creation order; null once destroyed
    // The scripts whose type overrides each hook, in creation order: a frame visits only these.
    enum HookList { kFixedList, kUpdateList, kLateList, kGuiList, kHookLists };
    std::vector<SceneScript*> _hookScripts[kHookLists];
    template <void (SceneScript::*Hook)()>
    void RunHook(HookList list);
    std::vector<SceneScript*> _pendingStart;
    std::vector<Ref<SceneObject>> _destroyObjects;
    FrameTimes _frameTimes;
    std::function<void(const std::string&, float)> _loadObserver;
    std::vector<Ref<Component>> _destroyComponents;
    struct TimedDestroy {
        Ref<SceneObject> obj;
        Ref<Component> comp;
        double due;
    };
    std::vector<TimedDestroy> _timedDestroys;
    // Objects whose activity an OnActiveChanged call changed; kept so switching objects on and off
    // allocates nothing once warm. A nested call works above the entries of the one around it.
    std::vector<std::pair<SceneObject*, bool>> _activeChanges;
    bool _sweepScripts = false;

    std::vector<RoutineSlot> _routines;
    std::vector<RoutineSlot> _deadRoutines;  // being freed
    uint64_t _nextRoutineId = 1;
    std::vector<Delayed> _delayed;

    std::string _sceneName;
    std::string _pendingScene;
    std::unique_ptr<SceneLoader> _loader;

    uint64_t _frame = 0;
    float _dt = 0, _realDt = 0;
    double _time = 0, _realTime = 0, _levelLoadTime = 0;
    double _fixedAccumulator = 0;
    float _timeScale = 1.0f;
    bool _inFixedStep = false;
    bool _held = false;
    bool _unloading = false;
    Runtime* _previous = nullptr;
};

}  // namespace hp
