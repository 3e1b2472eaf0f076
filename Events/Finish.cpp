#include "Events/Finish.h"

#include <string>

#include "Events/AudioManager.h"
#include "Events/EventManager.h"
#include "platform/Analytics.h"
#include "platform/Physics.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"

namespace hp {

void Finish::OnTriggerEnter(Collider& other) {
    if (!other.Object()->Root()->CompareTag("Player")) return;
    // Play stops in effect; the panel's buttons still work.
    Time::SetTimeScale(1e-9f);
    // The panel is still hidden here, so its text is looked up among inactive children too.
    gameComplete->GetComponentInChildren<Text>(true)->SetText(
        "Congratulations! Mafia defeated.\nYour score: " +
        std::to_string(EventManager::instance->currentScore) + " from 79 possible.");
    Scene::FindFirst<AudioManager>()->PlayTheme();
    gameComplete->SetActive(true);
    switch (PrefStore::GetInt("Skill")) {
        case 0:
            Analytics::RecordEvent(AnalyticsEvent::GAME_COMPLETED_EASY);
            break;
        case 1:
            Analytics::RecordEvent(AnalyticsEvent::GAME_COMPLETED_HARD);
            break;
        default:
            break;
    }
}

HP_REGISTER(Finish, "Finish") {
    t.Requires("gameComplete").NeedsInScene<EventManager>().NeedsInScene<AudioManager>();
    t.Field("gameComplete", &Finish::gameComplete);
}

}  // namespace hp
