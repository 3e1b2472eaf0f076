/*
 * Swings the ranges of a red and a blue light in opposite directions while switched on.
 * LightActive toggles the lights together with their sound, and FixedUpdate moves both ranges by
 * the same step.
 */
#include "Events/Lights.h"

#include "platform/Audio.h"
#include "platform/Registry.h"
#include "platform/Rendering.h"
#include "platform/Time.h"

namespace hp {
namespace {
constexpr float kLowRange = 0.5f;
constexpr float kHighRange = 2.3f;
}  // namespace

void Lights::LightActive() {
    if (isWork) {
        isWork = false;
        source->Stop();
        red->range = 0;
        blue->range = 0;
    } else {
        red->range = kLowRange;
        blue->range = kHighRange;
        source->Play();
        isWork = true;
    }
}

void Lights::FixedUpdate() {
    if (!isWork) return;
    // Only blue is tested. LightActive starts the pair at 2.3 and 0.5 and the steps cancel out, so
    // the sum stays near 2.8 and red mirrors blue. Between the limits `blueRange` keeps the
    // current direction.
    if (blue->range >= kHighRange) {
        blueRange = true;
    } else if (blue->range <= kLowRange) {
        blueRange = false;
    }
    const float step = Time::FixedDeltaTime() * speed;
    if (blueRange) {
        blue->range -= step;
        red->range += step;
    } else {
        blue->range += step;
        red->range -= step;
    }
}

HP_REGISTER(Lights, "Lights") {
    t.Requires("red", "source");
    t.Field("isWork", &Lights::isWork)
        .Field("blue", &Lights::blue)
        .Field("red", &Lights::red)
        .Field("speed", &Lights::speed)
        .Field("source", &Lights::source)
        .Field("blueRange", &Lights::blueRange);
    t.Op("LightActive", &Lights::LightActive);
}

}  // namespace hp
