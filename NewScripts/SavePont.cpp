#include "NewScripts/SavePont.h"

#include <iterator>
#include <string_view>

#include "Events/EventManager.h"
#include "Events/Message.h"
#include "NewScripts/SaveCarPosition.h"
#include "NewScripts/SaveObjectPosition.h"
#include "NewScripts/ScriptLookup.h"
#include "platform/Analytics.h"
#include "platform/Physics.h"
#include "platform/PlayerExperience.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {
namespace {

// The milestone of each save point id, in route order; later ids record nothing.
constexpr std::string_view kReachedEvents[] = {
    AnalyticsEvent::START,
    AnalyticsEvent::SECTOR_0_REACHED,
    AnalyticsEvent::SECTOR_1_REACHED,
    AnalyticsEvent::SECTOR_2_REACHED,
    AnalyticsEvent::SPRINGBOARD,
    AnalyticsEvent::SECTOR_3_REACHED,
    AnalyticsEvent::SECTOR_4_REACHED,
    AnalyticsEvent::SECTOR_5_REACHED,
};

}  // namespace

void SavePont::Start() { StartRoutine(Restore()); }

void SavePont::OnTriggerEnter(Collider& other) {
    if (triggered) return;
    SceneObject* body = other.Object();
    const bool byPlayer = saveByTPS && body->Root()->CompareTag("Player");
    const bool byCar = saveByCar && body->CompareTag("Car");
    if (!byPlayer && !byCar) return;

    EventManager* events = EventManager::instance.Get();
    if (events) PrefStore::SetInt("Score", events->currentScore);

    // A save point behind the stored one never lowers it, and banks nothing.
    if (PrefStore::GetInt("SavePoint", 0) < id) {
        PlayerExperience::SaveExperience();
        PrefStore::SetInt("SavePoint", id);
    }

    auto* carSaver = GetComponent<SaveCarPosition>();
    if (saveByCar && body->CompareTag("Car") && carSaver) {
        carSaver->SavePosition();
    } else if (auto* objectSaver = GetComponent<SaveObjectPosition>()) {
        objectSaver->SavePosition();
    }

    triggered = true;

    // Within the first second the player is only standing where the restore put them.
    if (Time::TimeSinceLevelLoad() > 1.0 && events && events->message) events->message->MessageSave();

    if (id >= 0 && id < static_cast<int32_t>(std::size(kReachedEvents)))
        Analytics::RecordEvent(kReachedEvents[id]);
}

Routine SavePont::Restore() {
    // After every script's first-frame work (the savers and sector contents are set up by then).
    co_await EndOfFrame{};
    if (PrefStore::GetInt("SavePoint", 0) != id) co_return;

    SceneObject& source = spawnPoint ? *spawnPoint : Transform();
    if (SceneObject* player = Scene::FindWithTag("Player")) {
        player->SetPosition(source.Position());
        player->SetRotation(source.Rotation());
    }

    // The camera starts level, looking along the spawn's heading.
    // (The orbit camera is the script that takes its first angle.)
    if (Component* camera = ScriptLookup::FindFirstWithOp("SetInitAngle")) {
        const Vec3 e = source.EulerAngles();
        ScriptLookup::Call(camera, "SetInitAngle", Quat::Euler({0, e.y, e.z}));
    }

    auto* carSaver = GetComponent<SaveCarPosition>();
    if (saveByCar && carSaver && carSaver->LoadPosition()) co_return;
    if (auto* objectSaver = GetComponent<SaveObjectPosition>()) objectSaver->LoadPosition();
}

HP_REGISTER(SavePont, "SavePont") {
    // The event manager holds the score a save point stores and shows its banner.
    t.NeedsInScene<EventManager>();
    t.Field("id", &SavePont::id)
        .Field("spawnPoint", &SavePont::spawnPoint)
        .Field("saveByTPS", &SavePont::saveByTPS)
        .Field("saveByCar", &SavePont::saveByCar)
        .Field("triggered", &SavePont::triggered);
}

}  // namespace hp
