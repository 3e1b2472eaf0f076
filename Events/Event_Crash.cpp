#include "Events/Event_Crash.h"

#include "platform/Analytics.h"
#include "platform/CharacterHealth.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Vehicles.h"

namespace hp {
namespace {
// World units a second; at this speed or below the car just bumps the wall.
constexpr float kCrashSpeed = 10.0f;
constexpr float kCrashDamage = 100.0f;
constexpr float kExplosionLife = 2.0f;
}  // namespace

void Event_Crash::OnTriggerEnter(Collider& other) {
    if (!other.Object()->CompareTag("Car")) return;
    // The tagged body sits two levels under the car's root, which carries the rigid body.
    SceneObject& car = *other.Object()->Parent()->Parent();
    if (car.GetComponent<Rigidbody>()->Velocity().Magnitude() <= kCrashSpeed) return;

    SceneObject* boom =
        Scene::Instantiate(*explosion, Transform().Position(), Quat::Identity(), Transform().Parent());
    boom->SetActive(true);
    Scene::Destroy(boom, kExplosionLife);

    if (auto* door = car.GetComponent<CarEnterExit>()) {
        door->GetOut();
        // As the car does after its own get-out.
        door->exitAllowed = false;
        door->exitBlocked = false;
    }
    // The player is on foot again, so found by the tag.
    Scene::FindWithTag("Player")->GetComponent<CharacterHealth>()->Deal(kCrashDamage);
    Analytics::RecordEvent(AnalyticsEvent::CRASH_WALL);
}

HP_REGISTER(Event_Crash, "Event_Crash") {
    t.NeedsTagged("Player");
    t.Field("explosion", &Event_Crash::explosion);
}

}  // namespace hp
