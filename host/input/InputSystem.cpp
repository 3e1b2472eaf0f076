/*
 * Ties input sampling to the runtime: construction clears the shared InputState and installs the
 * sampler, which starts the new input frame before any backend writes, and destruction clears the
 * state again.
 */
#include "host/input/InputSystem.h"

#include <algorithm>

#include "host/input/InputState.h"
#include "host/scene/Runtime.h"

namespace hp {

InputSystem::InputSystem(Runtime& rt) : _rt(rt) {
    InputState::Get().Reset();
    _rt.SetInputSampler([this](uint64_t frame) { Sample(frame); });
}

InputSystem::~InputSystem() {
    // An engine may take its runtime down before its services.
    if (Runtime::Current() == &_rt) _rt.SetInputSampler(nullptr);
    InputState::Get().Reset();
}

void InputSystem::RemoveBackend(InputBackend* b) { std::erase(_backends, b); }

void InputSystem::Sample(uint64_t frame) {
    InputState& s = InputState::Get();
    s.NewFrame();
    // Read once, so that every backend gets the same time for this frame.
    const double now = _rt.RealTime();
    for (auto* b : _backends) b->Sample(frame, now, s);
}

}  // namespace hp
