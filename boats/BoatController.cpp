/*
 * Turns held keys into changes of rudder, throttle and thrust direction, written straight into the
 * propulsion that ship refers to. Without a ship the frame does nothing.
 */
#include "boats/BoatController.h"

#include <algorithm>

#include "platform/Input.h"
#include "platform/Registry.h"

namespace hp {

void BoatController::Update() {
    BoatPropulsion* s = ship.Get();
    if (!s) return;
    // Per frame, not per second: the helm moves as the frames come.
    if (Input::GetKey("q")) s->rudderAngle = std::clamp(s->rudderAngle + 0.9f, -90.0f, 90.0f);
    if (Input::GetKey("d")) s->rudderAngle = std::clamp(s->rudderAngle - 0.9f, -90.0f, 90.0f);

    const bool z = Input::GetKey("z"), sKey = Input::GetKey("s");
    const bool accelerate = forward ? z : sKey;
    const bool brake = forward ? sKey : z;
    // With accelerationConstant 10 the step is 0.01: one frame of braking takes 0.5 to (0.5 -
    // 0.01) * 0.9 = 0.441, while releasing both keys takes it only to 0.49.
    const float step = s->accelerationConstant * 0.001f;
    if (accelerate)
        s->throttle = std::min(1.0f, s->throttle + step);
    else if (brake)
        s->throttle = std::max(0.0f, s->throttle - step) * 0.9f;
    if (!z && !sKey) s->throttle = std::max(0.0f, s->throttle - step);

    // The flag and the thrust sign flip together, so they stay in step.
    if (s->EngineSpeed() == 0) {
        if (Input::GetKeyDown("s") && forward) {
            forward = false;
            s->thrustDirection = -s->thrustDirection;
        } else if (Input::GetKeyDown("z") && !forward) {
            forward = true;
            s->thrustDirection = -s->thrustDirection;
        }
    }
}

HP_REGISTER(BoatController, "BoatController") {
    t.Field("ship", &BoatController::ship).Field("forward", &BoatController::forward);
}

}  // namespace hp
