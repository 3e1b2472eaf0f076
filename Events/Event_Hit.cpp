#include "Events/Event_Hit.h"

#include "Events/AudioManager.h"
#include "Events/Event_Speak.h"
#include "platform/Analytics.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {
namespace {
// World units a second under which the chased car counts as crawling.
constexpr float kSlowSpeed = 5.0f;
constexpr float kSlowSeconds = 2.0f;
}  // namespace

void Event_Hit::Start() {
    counter = 0.0f;
    counterHit = 0;
}

void Event_Hit::OnTriggerEnter(Collider& other) {
    if (!other.Object()->CompareTag("CarAI")) return;
    ++counterHit;
    Analytics::RecordEvent(AnalyticsEvent::HIT_CAR);
}

void Event_Hit::OnTriggerStay(Collider& other) {
    if (!other.Object()->CompareTag("CarAI")) return;
    if (rbCarAI->Velocity().Magnitude() < kSlowSpeed) counter += Time::FixedDeltaTime();
}

void Event_Hit::Update() {
    // At least one entry, not exactly one: two colliders of the car can enter in one physics
    // step, and the first touch must still end the chase.
    if (counterHit < 1 && counter < kSlowSeconds) return;

    SceneObject* zone =
        Scene::Instantiate(*brakeZone, rbCarAI->Position(), Quat::Identity(), Transform().Root());
    zone->SetActive(true);
    if (AudioManager* audio = AudioManager::instance.Get()) audio->StartRoutine("AudioCrossfadeTownStop");
    EventSpeak->SetActive(true);
    if (auto* talk = EventSpeak->GetComponent<Event_Speak>()) talk->isEvent = true;
    Analytics::RecordEvent(AnalyticsEvent::STOP_CAR);
    Scene::Destroy(this);
}

HP_REGISTER(Event_Hit, "Event_Hit") {
    t.Requires("EventSpeak");
    t.Field("EventSpeak", &Event_Hit::EventSpeak)
        .Field("rbCarAI", &Event_Hit::rbCarAI)
        .Field("brakeZone", &Event_Hit::brakeZone)
        .Field("counter", &Event_Hit::counter)
        .Field("counterHit", &Event_Hit::counterHit);
}

}  // namespace hp
