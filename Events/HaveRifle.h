#pragma once
// A reminder on the route: a player who has not taken the rifle yet is told to find it.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class HaveRifle : public SceneScript {
public:
    Ref<SceneObject> dialog;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
