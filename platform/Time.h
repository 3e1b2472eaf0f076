#pragma once
// The frame clocks. Scaled time follows the global time scale; real time does not.

#include <cstdint>

namespace hp {

struct Time {
    static float DeltaTime();            // scaled frame step
    static float UnscaledDeltaTime();    // real frame step (capped at 1/3 s)
    static float FixedDeltaTime();       // the physics step, 0.02 s of scaled time
    static double TimeSinceStart();      // scaled
    static double TimeSinceLevelLoad();  // scaled, since the active scene began
    static double RealtimeSinceStartup();
    static float TimeScale();
    static void SetTimeScale(float scale);
    static uint64_t FrameCount();
    static bool InFixedStep();  // true inside physics-step hooks
};

}  // namespace hp
