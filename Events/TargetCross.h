#pragma once
// A marker that keeps facing the player.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class TargetCross : public SceneScript {
public:
    Ref<SceneObject> player;

    void Start() override;
    void Update() override;
};

}  // namespace hp
