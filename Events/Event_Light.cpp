/*
 * Checks each frame whether the player is in this car and, the first time, toggles the scene's
 * Lights.
 */
#include "Events/Event_Light.h"

#include "Events/Lights.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Vehicles.h"

namespace hp {

void Event_Light::Start() { _car = GetComponent<CarEnterExit>(); }

void Event_Light::Update() {
    if (!first || !_car->isPlayerIn) return;
    if (auto* lights = Scene::FindFirst<Lights>()) lights->LightActive();
    // Cleared even when no Lights was found, so the search runs once.
    first = false;
}

HP_REGISTER(Event_Light, "Event_Light") {
    t.Needs<CarEnterExit>();
    t.Field("first", &Event_Light::first);
}

}  // namespace hp
