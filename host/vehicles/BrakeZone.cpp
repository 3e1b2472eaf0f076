/*
 * Makes computer-driven cars brake inside a trigger: entering and staying both ask the car behind
 * the touching collider to hold its brake.
 */
#include "platform/Physics.h"
#include "platform/Vehicles.h"

namespace hp {

HP_REGISTER(BrakeZone, "BrakeZone") {}

void BrakeZone::OnTriggerEnter(Collider& other) { Brake(other); }
void BrakeZone::OnTriggerStay(Collider& other) { Brake(other); }

void BrakeZone::Brake(Collider& other) {
    SceneObject* obj = other.Object();
    if (!obj) return;
    Rigidbody* rb = other.AttachedRigidbody();
    // The collider may sit on a child part, so the search starts from its body's object.
    if (rb && rb->Object()) obj = rb->Object();
    CarController* car = obj->GetComponentInParent<CarController>();
    // Only the computer's cars: the player drives through.
    if (car && car->isAI && !car->isPlayerControlled) car->HoldBrake();
}

}  // namespace hp
