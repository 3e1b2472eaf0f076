/*
 * Ties the game's time scale to the panel being open: enabling saves the scale and slows the game,
 * disabling puts it back. The watch button hands the ad manager a callback to Reward, which heals
 * the object tagged Player and deactivates the panel, so a reward also ends in OnDisable.
 */
#include "NewScripts/FreeHealing.h"

#include "NewScripts/AdsManager.h"
#include "platform/CharacterHealth.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {

void FreeHealing::OnEnable() {
    if (SceneObject* p = panelWatchVideo.Get()) p->SetActive(true);
    if (SceneObject* p = panelNoVideo.Get()) p->SetActive(false);
    // Read before the slow scale is set; otherwise OnDisable would restore the slow one.
    savedTimeScale = Time::TimeScale();
    Time::SetTimeScale(kOpenTimeScale);
}

void FreeHealing::OnDisable() {
    // Only the panel's own slow-down is undone: a scale set meanwhile (a pause menu's continue)
    // stands, and a scene being unloaded carries nothing into the next one.
    if (!Scene::Unloading() && Time::TimeScale() == kOpenTimeScale) Time::SetTimeScale(savedTimeScale);
    savedTimeScale = 0;
}

void FreeHealing::ShowAdsReward() {
    AdsManager* manager = AdsManager::Instance();
    if (!manager) return;
    if (manager->HasAdsReward()) {
        manager->ShowAdsReward(RewardCallback(this, [this] { Reward(); }));
        return;
    }
    Debug::Log("No ads");
    if (SceneObject* p = panelWatchVideo.Get()) p->SetActive(false);
    if (SceneObject* p = panelNoVideo.Get()) p->SetActive(true);
}

void FreeHealing::Reward() {
    SceneObject* player = Scene::FindWithTag("Player");
    if (CharacterHealth* h = player ? player->GetComponent<CharacterHealth>() : nullptr)
        h->Health += kHealAmount;
    // Outside the health check, so the panel closes and time recovers even when no player is
    // found.
    Object()->SetActive(false);
}

HP_REGISTER(FreeHealing, "FreeHealing") {
    t.Field("panelWatchVideo", &FreeHealing::panelWatchVideo)
        .Field("panelNoVideo", &FreeHealing::panelNoVideo);
    t.Op("ShowAdsReward", &FreeHealing::ShowAdsReward);
}

}  // namespace hp
