/*
 * Switches the assigned gun off when the script starts, and does nothing if there is none.
 */
#include "NewScripts/VehicleFire.h"

#include "NewScripts/PlayerShooting.h"
#include "platform/Registry.h"

namespace hp {

void VehicleFire::Start() {
    if (PlayerShooting* gun = playerShooting.Get()) gun->SetEnabled(false);
}

HP_REGISTER(VehicleFire, "VehicleFire") { t.Field("playerShooting", &VehicleFire::playerShooting); }

}  // namespace hp
