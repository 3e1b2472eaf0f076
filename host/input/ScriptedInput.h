#pragma once
// Replays an input timeline: each frame the events that have come due are written into the
// frame's input, in file order. A key, button, finger or mouse button changes at most once a
// frame; a later event for it waits for the next frame, so a "down" and an "up" in one frame
// still show as a press in one frame and a release in the next. A "tap" is a "down" whose
// "up" follows one frame later.

#include <vector>

#include "host/input/InputBackend.h"
#include "host/input/InputTimeline.h"

namespace hp {

class ScriptedInput : public InputBackend {
public:
    explicit ScriptedInput(InputTimeline timeline);
    void Sample(uint64_t frame, double realTime, InputState& state) override;
    // Events not yet applied.
    size_t Pending() const { return _pending.size(); }

private:
    bool Due(const InputEvent& e, uint64_t frame, double realTime) const;
    // False when the event has to wait for the next frame.
    bool Apply(const InputEvent& e, uint64_t frame, InputState& state);

    std::vector<InputEvent> _pending;  // file order
    std::vector<InputEvent> _later;    // made here (the release of a tap), due next frame
};

}  // namespace hp
