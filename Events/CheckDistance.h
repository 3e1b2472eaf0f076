#pragma once
// Shows a camera target while the player is inside this volume.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class CheckDistance : public SceneScript {
public:
    Ref<SceneObject> cameraTarget;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace hp
