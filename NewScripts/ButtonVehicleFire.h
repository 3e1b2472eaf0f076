#pragma once
// The on-screen fire button of the car controls. When the controls show, it looks (after a
// second) for the car the player drives; an armed car keeps the button and gets its gun on,
// an unarmed one hides it. When the controls go, the gun is off again.

#include <vector>

#include "platform/Ref.h"
#include "platform/SceneScript.h"
#include "platform/Vehicles.h"

namespace hp {

class ButtonVehicleFire : public SceneScript {
public:
    Ref<SceneObject> buttonFire;
    std::vector<Ref<CarController>> carControllers;
    Ref<CarController> currentController;

    void OnEnable() override;
    void OnDisable() override;
    Routine Check();
};

}  // namespace hp
