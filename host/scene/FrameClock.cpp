/*
 * Turns capped real time into scaled game time and whole physics steps. Each frame calls Tick
 * first, then BeginFixedSteps, then NextFixedStep until it returns false.
 */
#include "host/scene/FrameClock.h"

#include <algorithm>

#include "host/trace/Trace.h"

namespace hp {

void FrameClock::Tick(float realDt, bool held) {
    realDt = std::clamp(realDt, 0.0f, kMaxRealDt);
    ++_frame;
    _realDt = realDt;
    _realTime += realDt;
    if (held) {
        _dt = 0;
        return;
    }
    _dt = realDt * _timeScale;
    _time += _dt;
}

void FrameClock::BeginFixedSteps() {
    _fixedAccumulator += _dt;
    _fixedSteps = 0;
}

bool FrameClock::NextFixedStep() {
    // A 0.05 s frame gives two steps and carries about 0.01 s over; one of 0.33 s gives eight, and
    // the rest is dropped below.
    if (_fixedAccumulator >= kFixedDt && _fixedSteps < kMaxFixedSteps) {
        _fixedAccumulator -= kFixedDt;
        ++_fixedSteps;
        return true;
    }
    // A long stall does not turn into a burst of catch-up steps later.
    if (_fixedSteps == kMaxFixedSteps && _fixedAccumulator >= kFixedDt) _fixedAccumulator = 0;
    return false;
}

void FrameClock::SceneLoaded() {
    _levelLoadTime = _time;
    _fixedAccumulator = 0;
}

void FrameClock::SetTimeScale(float s) {
    if (s < 0) s = 0;
    if (s == _timeScale) return;
    _timeScale = s;
    trace::Line("timescale").Add("value", s);
}

}  // namespace hp
