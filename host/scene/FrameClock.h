#pragma once
// The clocks of the frame loop: scaled game time, real time, the frame count, and the fixed
// physics steps owed by the scaled time that passed.

#include <cstdint>

namespace hp {

class FrameClock {
public:
    static constexpr float kFixedDt = 0.02f;          // scaled seconds of one physics step
    static constexpr int kMaxFixedSteps = 8;          // physics steps in one frame at most
    static constexpr float kMaxRealDt = 1.0f / 3.0f;  // a longer frame counts as this long

    // Starts the next frame of `realDt` seconds (capped). While frames are held, only real time
    // passes.
    void Tick(float realDt, bool held);
    // Adds the frame's scaled time to what the physics steps owe; then NextFixedStep is true
    // once per step due, up to the frame's limit.
    void BeginFixedSteps();
    bool NextFixedStep();
    void SetInFixedStep(bool in) { _inFixedStep = in; }
    // A new scene: its time since load starts now and no physics step is owed.
    void SceneLoaded();
    // Negative scales are taken as 0; a change is traced.
    void SetTimeScale(float s);

    float DeltaTime() const { return _dt; }
    float UnscaledDeltaTime() const { return _realDt; }
    double TimeSinceStart() const { return _time; }
    double TimeSinceLevelLoad() const { return _time - _levelLoadTime; }
    double RealTime() const { return _realTime; }
    float TimeScale() const { return _timeScale; }
    uint64_t FrameCount() const { return _frame; }
    bool InFixedStep() const { return _inFixedStep; }

private:
    uint64_t _frame = 0;
    float _dt = 0, _realDt = 0;
    double _time = 0, _realTime = 0, _levelLoadTime = 0;
    double _fixedAccumulator = 0;
    int _fixedSteps = 0;  // taken this frame
    float _timeScale = 1.0f;
    bool _inFixedStep = false;
};

}  // namespace hp
