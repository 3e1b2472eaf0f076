/*
 * Turns one of two continue objects on and the other off, as isAds says, when a body tagged Player
 * or Car enters the trigger.
 */
#include "NewScripts/ChangeContinue.h"

#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void ChangeContinue::OnTriggerEnter(Collider& other) {
    SceneObject* body = other.Object();
    if (!body->CompareTag("Player") && !body->CompareTag("Car")) return;
    continueWithAds->SetActive(isAds);
    continueWithoutAds->SetActive(!isAds);
    // Works once.
    Scene::Destroy(this);
}

HP_REGISTER(ChangeContinue, "ChangeContinue") {
    // OnTriggerEnter uses both objects without a null check, so they are declared as required.
    t.Requires("continueWithAds", "continueWithoutAds");
    t.Field("continueWithAds", &ChangeContinue::continueWithAds)
        .Field("continueWithoutAds", &ChangeContinue::continueWithoutAds)
        .Field("isAds", &ChangeContinue::isAds);
}

}  // namespace hp
