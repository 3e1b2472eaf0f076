#include "Events/TriggerMusic.h"

#include "Events/AudioManager.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void TriggerMusic::OnTriggerEnter(Collider& other) {
    if (_done || !other.Object()->CompareTag("Player")) return;
    _done = true;
    // The manager runs the fade, so it goes on after this script is gone.
    AudioManager* manager = AudioManager::instance.Get();
    manager->StartRoutine(manager->AudioCrossfade(triggerMusic));
    // Once per scene load.
    Scene::Destroy(this);
}

HP_REGISTER(TriggerMusic, "TriggerMusic") { t.Field("triggerMusic", &TriggerMusic::triggerMusic); }

}  // namespace hp
