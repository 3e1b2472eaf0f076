/*
 * Matches the fire button and the gun to the car being driven. Each enabling starts Check, which
 * shows the button, copies the car list, waits and then looks for the player's car. That car is
 * kept in currentController, through which OnDisable finds the gun to switch off.
 */
#include "NewScripts/ButtonVehicleFire.h"

#include "NewScripts/PlayerShooting.h"
#include "NewScripts/VehicleFire.h"
#include "platform/Registry.h"

namespace hp {

void ButtonVehicleFire::OnEnable() { StartRoutine("Check"); }

void ButtonVehicleFire::OnDisable() {
    // Stopped first, so a Check still in its wait cannot switch a gun on after the controls are
    // gone.
    StopRoutine("Check");
    CarController* car = currentController.Get();
    if (!car) return;
    if (auto* armed = car->GetComponent<VehicleFire>())
        if (PlayerShooting* gun = armed->playerShooting.Get()) gun->SetEnabled(false);
}

Routine ButtonVehicleFire::Check() {
    if (SceneObject* b = buttonFire.Get()) b->SetActive(true);
    carControllers.assign(CarController::All().begin(), CarController::All().end());
    co_await WaitSeconds{1.0f};
    for (const Ref<CarController>& ref : carControllers) {
        // The list was copied before the wait, so a car may be gone by now.
        CarController* car = ref.Get();
        if (!car || !car->isPlayerControlled || car->isAI) continue;
        currentController = car;
        auto* armed = car->GetComponent<VehicleFire>();
        PlayerShooting* gun = armed ? armed->playerShooting.Get() : nullptr;
        if (gun) gun->SetEnabled(true);
        if (SceneObject* b = buttonFire.Get()) b->SetActive(armed != nullptr);
    }
}

HP_REGISTER(ButtonVehicleFire, "ButtonVehicleFire") {
    t.Field("buttonFire", &ButtonVehicleFire::buttonFire);
    t.Op("Check", &ButtonVehicleFire::Check);
}

}  // namespace hp
