/*
 * Registers the three references by name so that scene files can fill them in; no other logic is
 * here.
 */
#include "NewScripts/GameController.h"

#include "platform/Registry.h"

namespace hp {

HP_REGISTER(GameController, "GameController") {
    t.Field("carControls", &GameController::carControls)
        .Field("tpsControls", &GameController::tpsControls)
        .Field("buttonGetInOutCar", &GameController::buttonGetInOutCar);
}

}  // namespace hp
