/*
 * Feeds timeline events into the frame's input through two queues. Sample tries the releases of
 * earlier taps first and then the timeline's events in file order; Apply writes an event, or
 * returns false if its key, button, mouse button or finger has already changed this frame, and the
 * event stays queued. This relies on the changed flags being cleared by NewFrame before each
 * Sample.
 */
#include "host/input/ScriptedInput.h"

#include <algorithm>
#include <utility>

#include "host/input/InputState.h"
#include "platform/Device.h"

namespace hp {

ScriptedInput::ScriptedInput(InputTimeline timeline) : _pending(std::move(timeline).TakeEvents()) {}

// Compares with "at or before", so an event that had to wait is still due in the frames after its
// own.
bool ScriptedInput::Due(const InputEvent& e, uint64_t frame, double realTime) const {
    // Real time adds up 1/60 s steps: allow for the rounding of the sum.
    return e.byTime ? e.time <= realTime + 1e-9 : e.frame <= frame;
}

bool ScriptedInput::Apply(const InputEvent& e, uint64_t frame, InputState& s) {
    switch (e.type) {
        case InputEvent::Type::Key:
        case InputEvent::Type::Button: {
            const bool isKey = e.type == InputEvent::Type::Key;
            if (isKey ? s.KeyChangedThisFrame(e.key) : s.ButtonChangedThisFrame(e.name)) return false;
            const bool held = e.state != InputEvent::State::Up;
            if (isKey)
                s.SetKey(e.key, held);
            else
                s.SetButton(e.name, held);
            if (e.state == InputEvent::State::Tap) {
                // A tap applied in frame 10 holds the key now and queues its release for frame 11.
                InputEvent up = e;
                up.state = InputEvent::State::Up;
                up.byTime = false;
                up.frame = frame + 1;
                _later.push_back(std::move(up));
            }
            return true;
        }
        case InputEvent::Type::Axis:
            s.SetAxis(e.name, e.value, e.frames);
            return true;
        case InputEvent::Type::Click:
            if (s.MouseButtonChangedThisFrame(e.button)) return false;
            s.Click(e.position, e.button);
            return true;
        case InputEvent::Type::Touch: {
            if (s.TouchChangedThisFrame(e.finger)) return false;
            Vec2 pos = e.position;
            if (!e.hasPosition)
                if (const Touch* t = s.FindTouch(e.finger)) pos = t->position;
            // A touch that does not fit is logged and still counts as done; returning false would
            // retry and log it again each frame.
            if (!s.TouchEvent(e.finger, e.phase, pos))
                Debug::LogWarning("input timeline " + e.jsonPath + ": touch event does not fit finger " +
                                  std::to_string(e.finger) + "'s state; skipped");
            return true;
        }
    }
    return true;
}

void ScriptedInput::Sample(uint64_t frame, double realTime, InputState& s) {
    if (!_later.empty()) {
        std::vector<InputEvent> later;
        // Apply can add to _later, so the loop runs over a list of its own. Going first, a release
        // due in frame 11 makes a new "down" of the same key wait until frame 12.
        later.swap(_later);
        for (auto& e : later) {
            if (e.frame > frame || !Apply(e, frame, s)) {
                e.frame = std::max(e.frame, frame + 1);
                _later.push_back(std::move(e));
            }
        }
    }
    // Events wait in order: once one of a channel waits, the ones after it find the channel
    // changed this frame too, so their order is kept.
    size_t keep = 0;
    // Closes the gaps in place: of three events where only the middle one waits, it moves to slot
    // 0 and keep ends at 1. The scan goes on past events that are not due, because ones by frame
    // and by time are mixed.
    for (size_t i = 0; i < _pending.size(); ++i) {
        InputEvent& e = _pending[i];
        if (Due(e, frame, realTime) && Apply(e, frame, s)) continue;
        if (keep != i) _pending[keep] = std::move(e);
        ++keep;
    }
    _pending.resize(keep);
}

}  // namespace hp
