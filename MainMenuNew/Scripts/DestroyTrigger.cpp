#include "MainMenuNew/Scripts/DestroyTrigger.h"

#include "MainMenuNew/Scripts/NPCPatrolBehavior.h"
#include "platform/Navigation.h"
#include "platform/Registry.h"

namespace hp {

void DestroyTrigger::OnTriggerEnter(Collider& other) {
    // The entering body: the rigid body's object when the collider has one, else its own.
    SceneObject* body = other.AttachedRigidbody() ? other.AttachedRigidbody()->Object() : other.Object();
    if (!body) return;
    // Only a walking passer-by; it is hidden, not destroyed.
    if (body->GetComponent<NavMeshAgent>() && body->GetComponent<NPCPatrolBehavior>()) body->SetActive(false);
}

HP_REGISTER(DestroyTrigger, "DestroyTrigger") {}

}  // namespace hp
