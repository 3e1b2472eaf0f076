/*
 * Makes the bodies listed in `gate` non-kinematic when a collider tagged Car enters, so physics
 * can move them; empty entries are skipped.
 */
#include "Events/GateTrigger.h"

#include "platform/Physics.h"
#include "platform/Registry.h"

namespace hp {

void GateTrigger::OnTriggerEnter(Collider& other) {
    if (!other.Object()->CompareTag("Car")) return;
    for (auto& part : gate)
        if (Rigidbody* body = part.Get()) body->SetKinematic(false);
}

HP_REGISTER(GateTrigger, "GateTrigger") { t.Field("gate", &GateTrigger::gate); }

}  // namespace hp
