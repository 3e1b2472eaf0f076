#pragma once
// A hazard of the town scene: a trigger volume that deals a character entering it (its health
// on the body's object or above) enough damage to die.

#include "platform/SceneScript.h"

namespace hp {

class KillZone : public SceneScript {
public:
    float damage = 1000.0f;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
