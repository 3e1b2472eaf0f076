/*
 * Turns a trigger contact between an occupied player car and an object tagged Enemy into damage,
 * an analytics event and a random crash sound at the car.
 */
#include "Events/CarHit.h"

#include "platform/Analytics.h"
#include "platform/CharacterHealth.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/Vehicles.h"

namespace hp {
namespace {
constexpr float kRunDownDamage = 100.0f;
}  // namespace

void CarHit::Start() { car = GetComponent<CarEnterExit>(); }

void CarHit::OnTriggerEnter(Collider& other) {
    if (!other.Object()->CompareTag("Enemy") || !car->isPlayerIn) return;
    other.Object()->GetComponent<CharacterHealth>()->Deal(kRunDownDamage);
    Analytics::RecordEvent(AnalyticsEvent::CRASH_MAN);
    // Checked after the damage, so a car without clips still hurts; it also keeps the pick from
    // indexing an empty list.
    if (crash.empty()) return;
    const int pick = Random::Range(0, static_cast<int>(crash.size()));
    AudioSource::PlayClipAtPoint(crash[static_cast<size_t>(pick)], car->Transform().Position());
}

HP_REGISTER(CarHit, "CarHit") { t.Field("crash", &CarHit::crash); }

}  // namespace hp
