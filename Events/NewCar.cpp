/*
 * Reacts to the first collider tagged "CarAI" by showing the chase banner, starting the theme and
 * destroying its own object.
 */
#include "Events/NewCar.h"

#include "Events/AudioManager.h"
#include "Events/Message.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void NewCar::OnTriggerEnter(Collider& other) {
    if (!other.Object()->CompareTag("CarAI")) return;
    Scene::FindFirst<Message>()->MessageAnimation("Catch up and stop this car!");
    AudioManager::instance->PlayTheme();
    Scene::Destroy(Object());
}

// The handler uses both without a null check, so the scene has to hold them.
HP_REGISTER(NewCar, "NewCar") { t.NeedsInScene<Message>().NeedsInScene<AudioManager>(); }

}  // namespace hp
