/*
 * Runs the drop of a hanging container as a timed sequence. OnDead starts Fall, which hands the
 * body to physics, waits, plays the splash, waits again, then damages the surviving enemies and
 * removes the container. The timing rests on `waitTime` alone: nothing tests where the container
 * is.
 */
#include "Events/Event_Fall.h"

#include "platform/Analytics.h"
#include "platform/CharacterHealth.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void Event_Fall::OnDead() {
    Analytics::RecordEvent(AnalyticsEvent::DROP_CONTAINER);
    StartRoutine(Fall());
}

bool Event_Fall::AnyEnemyAlive() const {
    for (auto& e : enemies)
        if (CharacterMotor* m = e.Get(); m && m->IsAlive()) return true;
    return false;
}

Routine Event_Fall::Fall() {
    SceneObject& self = Transform();
    if (self.ChildCount() > 0) self.GetChild(0)->SetActive(false);
    for (auto& c : cable)
        if (SceneObject* o = c.Get()) Scene::Destroy(o);
    // With this collider off, the mesh shape cannot catch on anything and hold the container up.
    if (auto* mesh = container->GetComponent<MeshCollider>()) mesh->SetEnabled(false);
    container->SetUseGravity(true);
    // Gravity does not move a kinematic body, so both settings are needed for the fall.
    container->SetKinematic(false);
    if (AnyEnemyAlive()) AudioSource::PlayClipAtPoint(fallingMans, self.Position());
    co_await WaitSeconds{waitTime};

    // Sound and splash are placed at this object's position, not at the container's.
    AudioSource::PlayClipAtPoint(inWater, Transform().Position());
    SceneObject* parent = Transform().Parent();
    SceneObject* copy = Scene::Instantiate(*splash, Transform().Position(), Quat::Identity(),
                                           parent ? parent->Parent() : nullptr);
    // The template waits hidden in the scene; its copy is the one seen.
    copy->SetActive(true);
    Scene::Destroy(copy, 1.5f);
    co_await WaitSeconds{0.5f};

    for (auto& e : enemies) {
        // Looked up afresh after the waits, since an enemy may have died or gone during the fall;
        // those are passed over.
        CharacterMotor* m = e.Get();
        if (!m || !m->IsAlive()) continue;
        if (auto* health = m->GetComponent<CharacterHealth>()) health->Deal(101.0f);
    }
    if (Rigidbody* body = container.Get()) Scene::Destroy(body->Object());
}

HP_REGISTER(Event_Fall, "Event_Fall") {
    t.Field("cable", &Event_Fall::cable)
        .Field("container", &Event_Fall::container)
        .Field("enemies", &Event_Fall::enemies)
        .Field("fallingMans", &Event_Fall::fallingMans)
        .Field("inWater", &Event_Fall::inWater)
        .Field("waitTime", &Event_Fall::waitTime)
        .Field("splash", &Event_Fall::splash);
    t.Op("OnDead", &Event_Fall::OnDead).Op("Fall", &Event_Fall::Fall);
}

}  // namespace hp
