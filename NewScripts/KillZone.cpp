/*
 * Deals `damage` once per trigger entry to a CharacterHealth found from the collider's object
 * upwards; bodies without one are ignored.
 */
#include "NewScripts/KillZone.h"

#include "platform/CharacterHealth.h"
#include "platform/Physics.h"
#include "platform/Registry.h"

namespace hp {

void KillZone::OnTriggerEnter(Collider& other) {
    if (auto* health = other.Object()->GetComponentInParent<CharacterHealth>()) health->Deal(damage);
}

HP_REGISTER(KillZone, "KillZone") { t.Field("damage", &KillZone::damage); }

}  // namespace hp
