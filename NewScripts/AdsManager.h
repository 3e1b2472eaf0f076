#pragma once
// The one owner of both ad formats for the whole run: it lives on a scene object that survives
// scene loads, picks the ad units of the store the build is for, tells the ad service whether
// the user is age-restricted, and creates an InterstitialAds and a RewardedAds on its object.

#include <string>

#include "NewScripts/AdType.h"
#include "NewScripts/InterstitialAds.h"
#include "NewScripts/Market.h"
#include "NewScripts/RewardedAds.h"
#include "platform/Ads.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class AdsManager : public SceneScript {
public:
    struct AdUnitSet {
        std::string interstitialAdUnitId{Ads::kDemoInterstitialAdUnitId};
        std::string rewardedAdUnitId{Ads::kDemoRewardedAdUnitId};
    };

    // The live manager, or none.
    static AdsManager* Instance() { return _instance.Get(); }

    Market market = Market::GooglePlay;
    AdUnitSet adUnitGoogle;
    AdUnitSet adUnitAmazon;
    bool isTest = false;
    bool isCOPPA = false;
    float delayBetweenAds = 60;
    Ref<InterstitialAds> interstitialAds;
    Ref<RewardedAds> rewardedAds;
    static constexpr std::string_view testInterstitialAdUnitId = Ads::kDemoInterstitialAdUnitId;
    static constexpr std::string_view testRewardedAdUnitId = Ads::kDemoRewardedAdUnitId;

    void Awake() override;

    void InitializeAds();
    std::string GetAdUnitId(Market market, AdType adType) const;
    void ShowAds();
    void ShowAdsReward(RewardCallback onReward);
    bool HasAdsReward();

private:
    static inline Ref<AdsManager> _instance;
};

template <>
struct StructFields<AdsManager::AdUnitSet> {
    static void Describe(StructBuilder<AdsManager::AdUnitSet>& b) {
        b.Field("interstitialAdUnitId", &AdsManager::AdUnitSet::interstitialAdUnitId)
            .Field("rewardedAdUnitId", &AdsManager::AdUnitSet::rewardedAdUnitId);
    }
};

}  // namespace hp
