#pragma once
// Everything a run of the game needs, put together in one place: the runtime and the host
// services in the frame. The executable and the scene tests both start the game through it.

#include <memory>
#include <string>
#include <vector>

#include "host/ads/AdSettings.h"
#include "host/scene/Runtime.h"

namespace hp {

class InputSystem;
class InputTimeline;
class ScriptedInput;

struct EngineOptions {
    std::string contentDir;
    std::string dataDir;   // empty: keep the store and analytics in memory (tests)
    std::string cacheDir;  // rebuildable files (navigation meshes); empty: memory only (tests)
    float fps = 60.0f;
    uint32_t seed = 1;
    bool headless = true;
    std::string inputFile;     // an input timeline to replay (--input); bad files throw InputTimelineError
    bool decodeVideo = false;  // decode clips even headless (a window always does)
    bool timeFrames = false;   // time the frame's parts for the overlay even headless (a window does)
    AdSettings ads;            // how the offline ad service behaves (--ads)
};

class Engine {
public:
    explicit Engine(EngineOptions opts);
    ~Engine();

    Runtime& Rt() { return *_runtime; }
    const EngineOptions& Options() const { return _opts; }
    // Keeps a service alive for the engine's life and adds it to the frame.
    void Own(std::unique_ptr<EngineSystem> s);
    // Replays a timeline through the same input channels a person uses.
    void ReplayInput(InputTimeline timeline);

private:
    EngineOptions _opts;
    // Declared before the runtime so that, even when the constructor throws, the runtime (and the
    // scene's scripts that may still reach services) goes first.
    std::vector<std::unique_ptr<ScriptedInput>> _scripted;
    std::vector<std::unique_ptr<EngineSystem>> _systems;
    std::unique_ptr<Runtime> _runtime;
    InputSystem* _input = nullptr;
};

}  // namespace hp
