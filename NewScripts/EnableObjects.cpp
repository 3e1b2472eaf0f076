/*
 * Puts an entering body through a row of checks, then shows the sector's objects and sets
 * triggered, so it happens once. The SavePont on the same object supplies the number compared with
 * the stored one.
 */
#include "NewScripts/EnableObjects.h"

#include "NewScripts/SavePont.h"
#include "NewScripts/ScriptLookup.h"
#include "platform/Physics.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {

void EnableObjects::OnTriggerEnter(Collider& other) {
    if (!enabled || triggered) return;
    SceneObject* body = other.Object();
    // On foot the root's tag counts, so a child collider of the player will do; a car's own body
    // must carry the tag.
    const bool qualifies =
        (enableByTPS && body->Root()->CompareTag("Player")) || (enableByCar && body->CompareTag("Car"));
    if (!qualifies) return;
    auto* savePoint = GetComponent<SavePont>();
    if (!savePoint) return;
    // An equal number passes: with 3 stored, point 3 still opens its sector while point 2 does
    // not.
    if (savePoint->ID() < PrefStore::GetInt("SavePoint", 0)) return;
    for (auto& o : obj)
        if (o) o->SetActive(true);
    // The mini-map is the script that guides to the next sector.
    ScriptLookup::Call(ScriptLookup::FindFirstWithOp("SetNextSector"), "SetNextSector");
    triggered = true;
}

HP_REGISTER(EnableObjects, "EnableObjects") {
    t.Field("obj", &EnableObjects::obj)
        .Field("armed", &EnableObjects::enabled)
        .Field("enableByTPS", &EnableObjects::enableByTPS)
        .Field("enableByCar", &EnableObjects::enableByCar)
        .Field("triggered", &EnableObjects::triggered);
}

}  // namespace hp
