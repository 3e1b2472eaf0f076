/*
 * Shows the reminder when the player enters with a stored "Rifle" value of 0, which
 * EventManager::TakeRifle sets to 1, and removes itself either way.
 */
#include "Events/HaveRifle.h"

#include "platform/Physics.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void HaveRifle::OnTriggerEnter(Collider& other) {
    if (!other.Object()->CompareTag("Player")) return;
    if (PrefStore::GetInt("Rifle") == 0) dialog->SetActive(true);
    // Once: the volume goes with its object.
    Scene::Destroy(Object());
}

HP_REGISTER(HaveRifle, "HaveRifle") {
    t.Requires("dialog");
    t.Field("dialog", &HaveRifle::dialog);
}

}  // namespace hp
