/*
 * Ties the active state of `cameraTarget` to this trigger's enter and exit events, reacting only
 * to colliders whose own object is tagged Player.
 */
#include "Events/CheckDistance.h"

#include "platform/Physics.h"
#include "platform/Registry.h"

namespace hp {

void CheckDistance::OnTriggerEnter(Collider& other) {
    if (other.Object()->CompareTag("Player")) cameraTarget->SetActive(true);
}

void CheckDistance::OnTriggerExit(Collider& other) {
    if (other.Object()->CompareTag("Player")) cameraTarget->SetActive(false);
}

HP_REGISTER(CheckDistance, "CheckDistance") {
    t.Requires("cameraTarget");
    t.Field("cameraTarget", &CheckDistance::cameraTarget);
}

}  // namespace hp
