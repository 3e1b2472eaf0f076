/*
 * Animates the vertical scale of an image between 0 and 1, one routine at a time: both switches
 * share a helper that stops the running routine before starting the next.
 */
#include "cutscenes/TvScreenEffect.h"

#include <algorithm>

#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

void TvScreenEffect::Start() {
    if (SceneObject* image = imageTransform.Get()) image->SetLocalScale({1, 0, 1});
}

void TvScreenEffect::Switch(float from, float to) {
    if (currentAnimation) StopRoutine(currentAnimation);
    currentAnimation = StartRoutine(ScaleY(from, to));
}

void TvScreenEffect::TurnOn() { Switch(0, 1); }
void TvScreenEffect::TurnOff() { Switch(1, 0); }

Routine TvScreenEffect::ScaleY(float from, float to) {
    float t = 0;
    while (t < animationDuration) {
        // The handle is read again each frame, because the image may be destroyed between two of
        // them.
        if (SceneObject* image = imageTransform.Get())
            image->SetLocalScale({1, from + std::clamp(t / animationDuration, 0.0f, 1.0f) * (to - from), 1});
        t += Time::UnscaledDeltaTime();
        co_await NextFrame{};
    }
    // The loop can end just short of the target, so the exact end value is set here.
    if (SceneObject* image = imageTransform.Get()) image->SetLocalScale({1, to, 1});
    currentAnimation = {};
}

HP_REGISTER(TvScreenEffect, "TvScreenEffect") {
    t.Field("imageTransform", &TvScreenEffect::imageTransform)
        .Field("animationDuration", &TvScreenEffect::animationDuration);
    t.Op("TurnOn", &TvScreenEffect::TurnOn).Op("TurnOff", &TvScreenEffect::TurnOff);
}

}  // namespace hp
