/*
 * Ties clock, objects, scheduler, loader and host services into one frame loop and carries out
 * scene changes. Frame ticks the clock, then calls services and script hooks in a fixed order,
 * sweeps destroyed objects, and replaces the scene last, when no hook of that frame is still
 * running. A held frame goes through HeldFrame instead, which leaves scripts and physics out. A
 * load parses the new scene first, unloads the old one, restarts the scene clock, builds the
 * objects, and then tells the services.
 */
#include "host/scene/Runtime.h"

#include <algorithm>
#include <chrono>

#include "host/HostAccess.h"
#include "host/scene/SceneLoader.h"
#include "host/trace/Trace.h"
#include "platform/Device.h"

namespace hp {

Runtime::Runtime(RuntimeOptions opts)
    : _opts(std::move(opts)), _loader(std::make_unique<SceneLoader>(*this)) {
    // Runtimes form a chain through s_current, so nested ones must be destroyed in the reverse
    // order of their creation.
    _previous = s_current;
    s_current = this;
    _objects.SetTimed(_opts.timeFrames);
}

Runtime::~Runtime() {
    // Calls OnSceneUnloading on every service, so the services, which are held by plain pointers,
    // must outlive the runtime. s_current is put back last and still names this runtime during the
    // unload.
    UnloadScene(false);
    _scheduler.FreeAll();
    s_current = _previous;
}

EngineSystem* Runtime::FindSystem(size_t slot, bool (*is)(EngineSystem*)) const {
    for (auto* s : _systems)
        if (is(s)) {
            // Slot numbers are shared by the whole process, so this runtime's table may be too
            // short: slot 3 with one entry grows it to four. A failed search stores nothing.
            if (slot >= _systemOfSlot.size()) _systemOfSlot.resize(slot + 1);
            _systemOfSlot[slot] = s;
            return s;
        }
    return nullptr;
}

size_t Runtime::NextSystemSlot() {
    static size_t next = 0;
    return next++;
}

void Runtime::AddSystem(EngineSystem* s) {
    _systems.push_back(s);
    // A new service may come first in the order for a type already found.
    _systemOfSlot.clear();
    // Stable, so services of equal order keep the order they were added in: orders 0, 5, 0 run as
    // first, third, second.
    std::stable_sort(_systems.begin(), _systems.end(),
                     [](EngineSystem* a, EngineSystem* b) { return a->Order() < b->Order(); });
}

// ---------------------------------------------------------------- dispatch

void Runtime::SendMessage(SceneObject& obj, std::string_view name, const Arg& arg) {
    if (obj.IsDestroyed()) return;
    // A handler may destroy the object; `keep` then turns false and ends the loop before the
    // component list is read again. Disabled scripts receive messages too, since only Awake is
    // required.
    Ref<SceneObject> keep(&obj);
    for (size_t i = 0; i < obj.Components().size() && keep; ++i) {
        Component* c = obj.Components()[i].get();
        if (c->IsDestroyed() || !HostAccess::Awake(*c) || !HostAccess::IsScript(*c)) continue;
        CallOp(*c, name, arg);
    }
}

void Runtime::DeliverTrigger(SceneObject& obj, TriggerPhase phase, Collider& other) {
    if (obj.IsDestroyed() || !obj.ActiveInHierarchy()) return;
    Ref<SceneObject> keep(&obj);
    // Trigger hooks reach disabled scripts too, so a trigger can switch its script back on.
    for (size_t i = 0; i < obj.Components().size() && keep; ++i) {
        Component* c = obj.Components()[i].get();
        if (c->IsDestroyed() || !HostAccess::Awake(*c) || !HostAccess::IsScript(*c) ||
            !(HostAccess::Hooks(*c) & kHookTriggers))
            continue;
        // The IsScript test above makes this cast valid, and the hook mask spares scripts without
        // trigger hooks the call.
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

// ---------------------------------------------------------------- the frame

template <class Step>
void Runtime::RunSystems(Step&& step) {
    for (auto* sys : _systems) {
        // AI services are timed apart so that Frame can subtract their share from the part they
        // ran in. Untimed frames never read the clock here.
        if (!sys->CountsAsAi() || !_opts.timeFrames) {
            step(*sys);
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        step(*sys);
        _aiSystemSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}

void Runtime::RunFixedSteps() {
    _clock.BeginFixedSteps();
    while (_clock.NextFixedStep()) {
        // Covers both the scripts' hooks and the services' step, so InFixedStep is true for
        // either, and is cleared before the next step is asked for.
        _clock.SetInFixedStep(true);
        _objects.RunFixedUpdates();
        RunSystems([&](EngineSystem& sys) { sys.FixedStep(*this, kFixedDt); });
        _clock.SetInFixedStep(false);
    }
}

void Runtime::HeldFrame() {
    // Game time stands still, so delayed destroys do not come due here, but those already queued
    // and a requested scene change still take effect.
    if (_sampleInput) _sampleInput(_clock.FrameCount());
    for (auto* sys : _systems) sys->BeginFrame(*this);
    for (auto* sys : _systems) sys->Render(*this);
    _objects.Sweep();
    for (auto* sys : _systems) sys->EndFrame(*this);
    if (!_pendingScene.empty()) ReplaceScene();
}

void Runtime::Frame(float realDt) {
    using Clock = std::chrono::steady_clock;
    // Untimed, every part reads as 0 s.
    const bool timed = _opts.timeFrames;
    auto now = [timed] { return timed ? Clock::now() : Clock::time_point{}; };
    const auto t0 = now();
    auto since = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    _clock.Tick(realDt, _held);
    if (_held) {
        HeldFrame();
        return;
    }

    // 1. input
    if (_sampleInput) _sampleInput(_clock.FrameCount());
    for (auto* sys : _systems) sys->BeginFrame(*this);
    const auto t1 = now();
    _objects.ResetAiSeconds();
    _aiSystemSeconds = 0;
    // 2. before the first frame
    _objects.RunPendingStarts();
    // 3. physics
    RunFixedSteps();
    const auto t2 = now();
    // Taken here because AI time from the physics part must come off that part, and the later AI
    // time off the script part.
    const double aiInPhysics = _objects.AiSeconds() + _aiSystemSeconds;
    // 4. per-frame hooks
    _objects.RunUpdates();
    RunSystems([&](EngineSystem& sys) { sys.AfterUpdate(*this); });
    // 5. routines and delayed calls
    _scheduler.ResumeDue(false);
    _scheduler.RunDelayedCalls();
    // 6. after all per-frame work
    _objects.RunLateUpdates();
    const auto t3 = now();
    // 7. rendering, then the immediate-mode GUI pass
    for (auto* sys : _systems) sys->Render(*this);
    const auto t4 = now();
    _objects.RunGuis();
    // 8. end of frame
    _scheduler.ResumeDue(true);
    // 9. destroys, removals, scene replacement
    _objects.Sweep();
    const auto t5 = now();
    for (auto* sys : _systems) sys->EndFrame(*this);
    const auto t6 = now();
    const double ai = _objects.AiSeconds() + _aiSystemSeconds;
    // The first five values add up to the last. With t0 to t6 at 0, 1, 5, 11, 14, 15 and 16 ms and
    // 3 ms of AI, 1 of them in physics, they are 1, 3, 5, 3 and 4, and the total is 16.
    _frameTimes = {since(t0, t1),
                   since(t1, t2) - aiInPhysics,
                   since(t2, t3) + since(t4, t5) - (ai - aiInPhysics),
                   ai,
                   since(t3, t4) + since(t5, t6),
                   since(t0, t6)};
    if (!_pendingScene.empty()) ReplaceScene();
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
    // The load waits for the end of the frame; a later request in the same frame replaces this
    // one.
    _pendingScene = std::string(name);
    return true;
}

void Runtime::ReplaceScene() {
    // Moved out and cleared before loading, so a request made by the new scene's hooks is kept for
    // the next frame, and a load that throws is not repeated.
    std::string name = std::move(_pendingScene);
    _pendingScene.clear();
    LoadSceneNow(name);
}

void Runtime::UnloadScene(bool keepSurvivors) {
    _unloading = true;
    // Services hear of the unload while the objects still exist, so they can let go of them.
    for (auto* sys : _systems) sys->OnSceneUnloading(*this);
    _objects.DestroyScene(keepSurvivors);
    _unloading = false;
}

// The old scene is gone: the new one's clock and trace line start.
void Runtime::BeginScene(const std::string& name) {
    _sceneName = name;
    _clock.SceneLoaded();
    trace::Line("scene").Add("name", name);
}

void Runtime::ReportLoadStep(float fraction) {
    // Does nothing outside LoadSceneNow, where _loadingScene is null.
    if (!_loadObserver || !_loadingScene) return;
    _loadObserver(*_loadingScene,
                  _loadStepFrom + (_loadStepTo - _loadStepFrom) * std::clamp(fraction, 0.0f, 1.0f));
}

void Runtime::LoadSceneNow(const std::string& name) {
    // Each step reports where it ends; a long one reports its way there (ReportLoadStep).
    struct Loading {
        Runtime& rt;
        // Runs on an exception as well, so _loadingScene never points to a name whose load has
        // ended.
        ~Loading() { rt._loadingScene = nullptr; }
    } loading{*this};
    _loadingScene = &name;
    auto progress = [&](float p) {
        if (_loadObserver) _loadObserver(name, p);
        // With both ends equal, a report during a step that sets no end of its own repeats p.
        _loadStepFrom = _loadStepTo = p;
    };
    progress(0.0f);
    // The new scene is read and checked before the old one goes, so bad content never leaves
    // the game without a scene.
    auto parsed = _loader->ParseScene(name);
    progress(0.2f);
    UnloadScene(true);
    BeginScene(name);
    progress(0.3f);
    _loader->Build(*parsed);
    progress(0.6f);
    // The services' own preparation (navigation meshes above all) is the rest of the way.
    for (size_t i = 0; i < _systems.size(); ++i) {
        // With four services the second runs from 0.7 to 0.8, so a report of 0.5 from it reaches
        // the observer as 0.75.
        _loadStepTo = 0.6f + 0.4f * static_cast<float>(i + 1) / static_cast<float>(_systems.size());
        _systems[i]->OnSceneLoaded(*this);
        progress(0.6f + 0.4f * static_cast<float>(i + 1) / static_cast<float>(_systems.size()));
    }
}

void Runtime::LoadSceneFromText(const std::string& name, const std::string& json,
                                const std::string& fileLabel) {
    // Parsed before the unload, as in LoadSceneNow, so text that fails to parse with an exception
    // leaves the current scene in place. No progress is reported on this path.
    auto parsed = _loader->ParseSceneText(json, fileLabel);
    UnloadScene(true);
    BeginScene(name);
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
        // A SceneError becomes a log line and a null result, which callers must check for; other
        // exceptions pass through.
        Debug::LogError(e.what());
        return nullptr;
    }
}

}  // namespace hp
