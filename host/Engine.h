#pragma once
// Everything a run of the game needs, put together in one place: the runtime and the host
// services in the frame. The executable and the scene tests both start the game through it.

#include <memory>
#include <string>
#include <vector>

#include "host/scene/Runtime.h"

namespace hp {

struct EngineOptions {
    std::string contentDir;
    std::string dataDir;  // empty: keep the store and analytics in memory (tests)
    float fps = 60.0f;
    uint32_t seed = 1;
    bool headless = true;
};

class Engine {
public:
    explicit Engine(EngineOptions opts);
    ~Engine();

    Runtime& Rt() { return *_runtime; }
    const EngineOptions& Options() const { return _opts; }
    // Keeps a service alive for the engine's life and adds it to the frame.
    void Own(std::unique_ptr<EngineSystem> s);

private:
    EngineOptions _opts;
    std::unique_ptr<Runtime> _runtime;
    std::vector<std::unique_ptr<EngineSystem>> _systems;
};

}  // namespace hp
