/*
 * ShowAds shows the held ad or, with none held, asks for one. A loaded ad comes in through
 * HandleAdLoaded, which keeps it in `interstitial` only if Accept agrees. The overrides give the
 * base class its access to the loader and ad of this type.
 */
#include "NewScripts/InterstitialAds.h"

#include "platform/Registry.h"

namespace hp {

void InterstitialAds::ShowAds() {
    if (_showing) return;
    // The delay holds back the request below as well as the show.
    if (timeToShowAdsDelay > 0) return;
    if (interstitial) {
        ShowAd();
    } else {
        failedAttempts = 0;
        RequestAd();
    }
}

void InterstitialAds::RequestAd() { Request("Interstitial is requested"); }

AdLoader& InterstitialAds::NewLoader() {
    interstitialAdLoader = std::make_shared<InterstitialAdLoader>();
    interstitialAdLoader->OnAdLoaded.Subscribe(
        this, [this](AdSource& s, const std::shared_ptr<InterstitialAd>& ad) { HandleAdLoaded(s, ad); });
    interstitialAdLoader->OnAdFailedToLoad.Subscribe(
        this, [this](AdSource& s, const LoadAdError& e) { HandleAdFailedToLoad(s, e); });
    return *interstitialAdLoader;
}

void InterstitialAds::HandleAdLoaded(AdSource& sender, const std::shared_ptr<InterstitialAd>& ad) {
    if (Accept(sender, ad.get())) interstitial = ad;
}

void InterstitialAds::DropHeldAd() {
    if (interstitial) interstitial->Destroy();
    interstitial.reset();
}

void InterstitialAds::ShowAd() {
    SubscribeShow(*interstitial);
    // Set before Show, so a ShowAds call made while the ad opens returns at its first test.
    _showing = true;
    interstitial->Show();
}

void InterstitialAds::OnDestroy() {
    DropHeldAd();
    interstitialAdLoader.reset();
}

HP_REGISTER(InterstitialAds, "InterstitialAds") {
    t.Base<AdsBase>();
    t.Op("ShowAds", &InterstitialAds::ShowAds);
}

}  // namespace hp
