#pragma once
// A source of input (the scripted timeline, the window's keyboard, mouse and touch screen).
// Backends write into the frame's InputState when the frame samples input.

#include <cstdint>

namespace hp {

class InputState;

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // `frame` counts from 1 (the first frame run); `realTime` is the real time since start at
    // this frame, in seconds.
    virtual void Sample(uint64_t frame, double realTime, InputState& state) = 0;
};

}  // namespace hp
