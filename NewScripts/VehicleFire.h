#pragma once
// Marks a car as armed and holds its gun, which stays off until the fire button arms it.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class PlayerShooting;

class VehicleFire : public SceneScript {
public:
    Ref<PlayerShooting> playerShooting;

    void Start() override;
};

}  // namespace hp
