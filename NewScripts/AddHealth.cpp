/*
 * Trades a rewarded ad for player health. The button handler asks the ads manager whether an ad is
 * ready and hands it a callback; that callback runs Reward, which adds kHealAmount to the player's
 * health.
 */
#include "NewScripts/AddHealth.h"

#include "NewScripts/AdsManager.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void AddHealth::Start() { FindHealth(); }

void AddHealth::FindHealth() {
    SceneObject* player = Scene::FindWithTag("Player");
    // Null when no object has the tag or the tagged one has no CharacterHealth.
    health = player ? player->GetComponent<CharacterHealth>() : nullptr;
}

void AddHealth::OnBtnAddHealth() {
    AdsManager* manager = AdsManager::Instance();
    if (!manager) return;
    if (!manager->HasAdsReward()) {
        Debug::Log("No Ads");
        return;
    }
    // The health is added in the callback and not here, so pressing the button alone gives
    // nothing.
    manager->ShowAdsReward(RewardCallback(this, [this] { Reward(); }));
}

void AddHealth::Reward() {
    // The player is looked up again: the reward comes after the video, and may find none.
    SceneObject* player = Scene::FindWithTag("Player");
    CharacterHealth* h = player ? player->GetComponent<CharacterHealth>() : nullptr;
    if (h) h->Health += kHealAmount;
}

HP_REGISTER(AddHealth, "AddHealth") {
    t.Field("addHealthBtn", &AddHealth::addHealthBtn)
        .Field("addHealthDlg", &AddHealth::addHealthDlg)
        .Field("noVideoAdsDlg", &AddHealth::noVideoAdsDlg)
        .Field("noVideoAdsDlgRecover", &AddHealth::noVideoAdsDlgRecover);
    t.Op("OnBtnAddHealth", &AddHealth::OnBtnAddHealth);
}

}  // namespace hp
