#pragma once
// The rifle pick-up: while the player stands in it, the action button offers to take the rifle.

#include "platform/SceneScript.h"

namespace hp {

class Event_Rifle : public SceneScript {
public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace hp
