/*
 * Opens the driver dialogue once the player is in the trigger and out of the car, and shows one
 * reminder if that takes too long. The two hooks share their flags: `inTrig` stops both, `isMes`
 * stops the reminder, and `isEvent`, set by Event_Hit, lets the clock run.
 */
#include "Events/Event_Speak.h"

#include "Events/Message.h"
#include "platform/Analytics.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Vehicles.h"

namespace hp {
namespace {
constexpr float kReminderSeconds = 5.0f;
}  // namespace

// Clears `isEvent` as well, so it must be set after this has run; Event_Hit activates the object
// first and then sets the flag.
void Event_Speak::Awake() {
    inTrig = false;
    isEvent = false;
    isMes = false;
    counter = 0.0f;
}

// Stay rather than enter, so a player who drives in and gets out inside the volume is still
// noticed.
void Event_Speak::OnTriggerStay(Collider& other) {
    // Trigger hooks still reach this script after its removal is asked for, until the frame
    // ends; the dialogue opens once.
    if (inTrig || !other.Object()->CompareTag("Player") || MOTO_CAR->isPlayerIn) return;
    Analytics::RecordEvent(AnalyticsEvent::IN_DIALOGUE);
    inTrig = true;
    talkPanel->SetActive(true);
    Scene::Destroy(this);
}

void Event_Speak::Update() {
    if (isMes || inTrig || !isEvent) return;
    counter += Time::DeltaTime();
    if (counter < kReminderSeconds) return;
    if (auto* message = Scene::FindFirst<Message>()) message->MessageAnimation("Talk to the driver.");
    isMes = true;
}

HP_REGISTER(Event_Speak, "Event_Speak") {
    t.Requires("talkPanel", "MOTO_CAR");
    t.Field("inTrig", &Event_Speak::inTrig)
        .Field("isEvent", &Event_Speak::isEvent)
        .Field("isMes", &Event_Speak::isMes)
        .Field("counter", &Event_Speak::counter)
        .Field("talkPanel", &Event_Speak::talkPanel)
        .Field("MOTO_CAR", &Event_Speak::MOTO_CAR);
}

}  // namespace hp
