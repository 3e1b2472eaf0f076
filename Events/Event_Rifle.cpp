#include "Events/Event_Rifle.h"

#include "Events/EventManager.h"
#include "platform/Analytics.h"
#include "platform/Physics.h"
#include "platform/Registry.h"

namespace hp {

void Event_Rifle::OnTriggerEnter(Collider& other) {
    if (!other.Object()->CompareTag("Player")) return;
    Analytics::RecordEvent(AnalyticsEvent::FIND_RIFLE);
    // The event manager's button takes the rifle when the offered event bears this object's name.
    EventManager& events = *EventManager::instance;
    events.currentEvent = Object()->Name();
    events.eventButton->SetActive(true);
}

void Event_Rifle::OnTriggerExit(Collider& other) {
    if (!other.Object()->CompareTag("Player")) return;
    EventManager::instance->eventButton->SetActive(false);
}

HP_REGISTER(Event_Rifle, "Event_Rifle") { t.NeedsInScene<EventManager>(); }

}  // namespace hp
