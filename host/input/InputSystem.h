#pragma once
// Input sampling, the first step of every frame: starts the frame's InputState and lets each
// backend write its events into it, in the order they were added.

#include <vector>

#include "host/input/InputBackend.h"
#include "host/scene/EngineSystem.h"

namespace hp {

class Runtime;
class InputState;

// An EngineSystem only so an Engine can own it; its work happens in the sampler.
class InputSystem : public EngineSystem {
public:
    // Installs itself as the runtime's input sampler and clears what was held before.
    explicit InputSystem(Runtime& rt);
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Not owned.
    void AddBackend(InputBackend* b) { _backends.push_back(b); }
    void RemoveBackend(InputBackend* b);

private:
    void Sample(uint64_t frame);
    Runtime& _rt;
    std::vector<InputBackend*> _backends;
};

}  // namespace hp
