/*
 * Registers the script by name, with no fields or operations.
 */
#include "MainMenuNew/Scripts/Homeless.h"

#include "platform/Registry.h"

namespace hp {

HP_REGISTER(Homeless, "Homeless") {}

}  // namespace hp
