#include "NewScripts/AdsManager.h"

#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void AdsManager::Awake() {
    // The first manager stays for the run; a later copy (its scene loaded again) goes with
    // everything on its object.
    if (_instance && _instance.Get() != this) {
        Scene::Destroy(Object());
        return;
    }
    Scene::DontDestroyOnLoad(Object());
    _instance = this;
    InitializeAds();
}

void AdsManager::InitializeAds() {
    interstitialAds = Object()->AddComponent<InterstitialAds>();
    interstitialAds->Initialize(isCOPPA, GetAdUnitId(market, AdType::Interstitial), delayBetweenAds);
    rewardedAds = Object()->AddComponent<RewardedAds>();
    // The rewarded format waits half as long as the interstitial one.
    rewardedAds->Initialize(isCOPPA, GetAdUnitId(market, AdType::Rewarded), delayBetweenAds * 0.5f);
}

std::string AdsManager::GetAdUnitId(Market m, AdType adType) const {
    const bool interstitial = adType == AdType::Interstitial;
    std::string demo{interstitial ? testInterstitialAdUnitId : testRewardedAdUnitId};
    if (isTest) return demo;
    const AdUnitSet* set = nullptr;
    if (m == Market::GooglePlay)
        set = &adUnitGoogle;
    else if (m == Market::Amazon)
        set = &adUnitAmazon;
    if (!set) return demo;
    const std::string& id = interstitial ? set->interstitialAdUnitId : set->rewardedAdUnitId;
    // A request never goes out with an empty unit.
    return id.empty() ? demo : id;
}

void AdsManager::ShowAds() {
    if (InterstitialAds* ads = interstitialAds.Get()) ads->ShowAds();
}

void AdsManager::ShowAdsReward(RewardCallback onReward) {
    if (RewardedAds* ads = rewardedAds.Get()) ads->ShowAds(std::move(onReward));
}

bool AdsManager::HasAdsReward() {
    RewardedAds* ads = rewardedAds.Get();
    return ads && ads->HasAds();
}

HP_REGISTER(AdsManager, "AdsManager") {
    t.Field("market", &AdsManager::market)
        .Field("adUnitGoogle", &AdsManager::adUnitGoogle)
        .Field("adUnitAmazon", &AdsManager::adUnitAmazon)
        .Field("isTest", &AdsManager::isTest)
        .Field("isCOPPA", &AdsManager::isCOPPA)
        .Field("delayBetweenAds", &AdsManager::delayBetweenAds);
    t.Op("ShowAds", &AdsManager::ShowAds);
}

}  // namespace hp
