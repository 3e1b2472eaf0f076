#pragma once
// The menu camera's gentle sway, as if held by hand: smooth noise moves it sideways and up and
// rolls it a little around its stored pose, never along its view.

#include "platform/Math.h"
#include "platform/SceneScript.h"

namespace hp {

class HandheldCamera : public SceneScript {
public:
    float positionAmount = 0.05f;  // world units, the largest offset
    float rotationAmount = 1.0f;   // degrees, the largest roll
    float frequency = 0.5f;        // noise units per second of game time
    Vec3 initialPosition;
    Quat initialRotation;
    float posNoiseTime = 0.0f;
    float rotNoiseTime = 0.0f;

    void Start() override;
    void Update() override;
};

}  // namespace hp
