#pragma once
// The police car's light bar: red and blue lights whose ranges swing in opposition, with the
// siren, switched on and off by the story.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Light;
class AudioSource;

class Lights : public SceneScript {
public:
    bool isWork = false;
    Ref<Light> blue;
    Ref<Light> red;
    // Range units per second by which both lights change while flashing.
    float speed = 0.0f;
    Ref<AudioSource> source;
    // True while the blue range shrinks and the red one grows.
    bool blueRange = false;

    // Toggles the light bar.
    void LightActive();
    void FixedUpdate() override;
};

}  // namespace hp
