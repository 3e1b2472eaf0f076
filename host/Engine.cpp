#include "host/Engine.h"

#include "host/analytics/JsonlAnalytics.h"
#include "host/device/Device.h"
#include "host/prefs/SqlitePrefStore.h"
#include "platform/Random.h"

namespace hp {

Engine::Engine(EngineOptions opts) : _opts(std::move(opts)) {
    RuntimeOptions ro;
    ro.contentDir = _opts.contentDir;
    ro.fixedRealDt = 1.0f / (_opts.fps > 0 ? _opts.fps : 60.0f);
    ro.headless = _opts.headless;
    SetDeviceHeadless(_opts.headless);
    ResetQuitRequest();
    // Without a data folder the store and analytics live in memory and start empty.
    ClosePrefStore();
    if (_opts.dataDir.empty()) {
        InitAnalyticsWithoutFile();
    } else {
        OpenPrefStore(_opts.dataDir);
        InitAnalytics(_opts.dataDir);
    }
    _runtime = std::make_unique<Runtime>(ro);
    Random::InitState(_opts.seed);
}

Engine::~Engine() {
    // Scripts may still reach services while the scene goes, so the runtime goes first.
    _runtime.reset();
    _systems.clear();
    ShutdownAnalytics();
    ClosePrefStore();
}

void Engine::Own(std::unique_ptr<EngineSystem> s) {
    _runtime->AddSystem(s.get());
    _systems.push_back(std::move(s));
}

}  // namespace hp
