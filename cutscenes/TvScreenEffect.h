#pragma once
// An old television's switch for an image on screen: on opens it from a horizontal line to full
// height, off closes it back to a line, in real time so it also runs while the game is paused.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class TvScreenEffect : public SceneScript {
public:
    Ref<SceneObject> imageTransform;
    float animationDuration = 0.5f;
    RoutineId currentAnimation;

    void Start() override;
    void TurnOn();
    void TurnOff();
    Routine ScaleY(float from, float to);

private:
    void Switch(float from, float to);
};

}  // namespace hp
