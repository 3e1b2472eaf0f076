/*
 * Puts a run together and takes it apart in a fixed order. The constructor first applies the
 * options that live outside the engine (device, stores, cache folders), then makes the runtime,
 * then hands it the services one by one. The destructor starts with the scene and ends with the
 * stores. Services are owned here, while the runtime is given plain pointers to them.
 */
#include "host/Engine.h"

#include "host/ads/AdService.h"
#include "host/analytics/JsonlAnalytics.h"
#include "host/animation/AnimationSystem.h"
#include "host/audio/AudioSystem.h"
#include "host/characters/CharacterSystem.h"
#include "host/device/Device.h"
#include "host/input/InputSystem.h"
#include "host/input/ScriptedInput.h"
#include "host/navigation/NavMeshCache.h"
#include "host/navigation/NavigationSystem.h"
#include "host/particles/ParticleService.h"
#include "host/physics/PhysicsWorld.h"
#include "host/prefs/SqlitePrefStore.h"
#include "host/render/RenderSystem.h"
#include "host/scene/SceneCache.h"
#include "host/ui/UiSystem.h"
#include "host/video/FfmpegVideoBackend.h"
#include "host/video/VideoSystem.h"
#include "platform/Random.h"

#include <optional>

namespace hp {

Engine::Engine(EngineOptions opts) : _opts(std::move(opts)) {
    // A bad timeline is bad usage: refuse it before anything starts.
    std::optional<InputTimeline> timeline;
    if (!_opts.inputFile.empty()) timeline = InputTimeline::Load(_opts.inputFile);
    RuntimeOptions ro;
    ro.contentDir = _opts.contentDir;
    // A rate of zero or less falls back to 60, so the division is never by zero; 50 frames a
    // second gives steps of 0.02 seconds.
    ro.fixedRealDt = 1.0f / (_opts.fps > 0 ? _opts.fps : 60.0f);
    ro.headless = _opts.headless;
    ro.timeFrames = !_opts.headless || _opts.timeFrames;
    SetDeviceHeadless(_opts.headless);
    // The quit request lives outside the engine, so one left by an earlier run in the same process
    // is dropped here.
    ResetQuitRequest();
    // Without a data folder the store and analytics live in memory and start empty.
    ClosePrefStore();
    if (_opts.dataDir.empty()) {
        InitAnalyticsWithoutFile();
    } else {
        OpenPrefStore(_opts.dataDir);
        InitAnalytics(_opts.dataDir);
    }
    NavMeshCache::SetFolder(_opts.cacheDir);
    SceneCache::SetFolder(_opts.cacheDir);
    _runtime = std::make_unique<Runtime>(ro);
    Random::InitState(_opts.seed);

    auto input = std::make_unique<InputSystem>(*_runtime);
    // The plain pointer is kept because ownership moves away on the next line, and ReplayInput
    // still needs the system.
    _input = input.get();
    Own(std::move(input));
    Own(std::make_unique<PhysicsWorld>());
    Own(std::make_unique<NavigationSystem>());
    Own(std::make_unique<CharacterSystem>());
    Own(std::make_unique<AnimationSystem>());
    Own(std::make_unique<UiSystem>());
    Own(std::make_unique<AudioSystem>());
    Own(std::make_unique<ParticleService>());
    Own(std::make_unique<RenderSystem>());
    // Headless runs keep the clips' clock without decoding their pictures.
    if (!_opts.headless || _opts.decodeVideo) {
        Own(std::make_unique<VideoSystem>(std::make_unique<FfmpegVideoBackend>(_opts.headless)));
    } else {
        Own(std::make_unique<VideoSystem>());
    }
    Own(std::make_unique<AdService>(_opts.ads, _opts.seed));
    // Loaded at the top but attached only now, since ReplayInput needs _input to be set.
    if (timeline) ReplayInput(std::move(*timeline));
}

void Engine::ReplayInput(InputTimeline timeline) {
    // The input system gets a plain pointer to this backend, which is why the destructor clears
    // _scripted after _systems.
    _scripted.push_back(std::make_unique<ScriptedInput>(std::move(timeline)));
    _input->AddBackend(_scripted.back().get());
}

Engine::~Engine() {
    // Scripts may still reach services while the scene goes, so the runtime goes first.
    _runtime.reset();
    _systems.clear();
    _scripted.clear();
    ShutdownAnalytics();
    ClosePrefStore();
}

void Engine::Own(std::unique_ptr<EngineSystem> s) {
    _runtime->AddSystem(s.get());
    _systems.push_back(std::move(s));
}

}  // namespace hp
