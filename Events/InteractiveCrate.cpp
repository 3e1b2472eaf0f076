/*
 * Makes its own rigid body non-kinematic when a collider tagged Car enters, so physics can push
 * it.
 */
#include "Events/InteractiveCrate.h"

#include "platform/Physics.h"
#include "platform/Registry.h"

namespace hp {

void InteractiveCrate::OnTriggerEnter(Collider& other) {
    if (other.Object()->CompareTag("Car")) GetComponent<Rigidbody>()->SetKinematic(false);
}

HP_REGISTER(InteractiveCrate, "InteractiveCrate") {}

}  // namespace hp
