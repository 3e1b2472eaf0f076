#pragma once
// The end of the mission: play stops and the completion panel shows the score.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Finish : public SceneScript {
public:
    Ref<SceneObject> gameComplete;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
