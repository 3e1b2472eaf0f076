#pragma once
// Full-screen interstitial ads: one kept loaded, shown when the pause since the last one is
// over, the next loaded as soon as the player closes it.

#include <memory>

#include "NewScripts/AdsBase.h"

namespace hp {

class InterstitialAds : public AdsBase {
public:
    std::shared_ptr<InterstitialAdLoader> interstitialAdLoader;
    std::shared_ptr<InterstitialAd> interstitial;

    void ShowAds();
    void RequestAd() override;
    void HandleAdLoaded(AdSource& sender, const std::shared_ptr<InterstitialAd>& ad);

    void OnDestroy() override;

protected:
    const AdSource* CurrentLoader() const override { return interstitialAdLoader.get(); }
    FullScreenAd* HeldAd() const override { return interstitial.get(); }
    void DropHeldAd() override;
    AdLoader& NewLoader() override;

private:
    void ShowAd();
};

}  // namespace hp
