#include "NewScripts/AdsBase.h"

#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {
namespace {
// Seconds of game time between a failure and the next try.
constexpr float kRetryDelay = 5.0f;
}  // namespace

void AdsBase::Start() { timeToShowAdsDelay = delayBetweenAds; }

void AdsBase::Update() {
    if (timeToShowAdsDelay <= 0) return;
    timeToShowAdsDelay -= Time::DeltaTime();
    if (timeToShowAdsDelay < 0) timeToShowAdsDelay = 0;
}

void AdsBase::Initialize(bool coppa, std::string unit, float delay) {
    isCOPPA = coppa;
    adUnitId = std::move(unit);
    delayBetweenAds = delay;
    Ads::SetAgeRestrictedUser(isCOPPA);
    RequestAd();
}

AdRequest AdsBase::CreateAdRequest(const std::string& unit) const { return Ads::BuildRequest(unit); }

void AdsBase::DisplayMessage(std::string message) { _lastMessage = std::move(message); }

void AdsBase::RetryLoadAd() {
    failedAttempts = 0;
    RequestAd();
}

void AdsBase::Failed() {
    failedAttempts += 1;
    if (failedAttempts <= maxRetries) {
        // One retry waits at a time.
        CancelInvoke("RequestAd");
        Invoke("RequestAd", kRetryDelay);
    } else {
        DisplayMessage("Max retry attempts reached. Not retrying immediately.");
    }
}

void AdsBase::Request(const char* message) {
    // The ad on screen stays until it is closed (and its dismissal loads the next one); a load
    // already out is not doubled; a retry waiting is not needed any more.
    if (_showing || _loading) return;
    CancelInvoke("RequestAd");
    DisplayMessage(message);
    if (HeldAd()) DropHeldAd();
    AdLoader& loader = NewLoader();
    _loading = true;
    loader.LoadAd(CreateAdRequest(adUnitId));
}

bool AdsBase::Accept(AdSource& sender, FullScreenAd* ad) {
    if (&sender != CurrentLoader()) {
        // An answer to a request that is no longer the latest: nobody will show it.
        if (ad) ad->Destroy();
        return false;
    }
    _loading = false;
    DisplayMessage("HandleAdLoaded event received");
    if (FullScreenAd* held = HeldAd(); held && held != ad) held->Destroy();
    return true;
}

void AdsBase::SubscribeShow(FullScreenAd& ad) {
    CancelInvoke("RequestAd");
    // Subscribed once per show, whatever happened to an earlier try of the same ad.
    ad.OnAdClicked.Clear();
    ad.OnAdShown.Clear();
    ad.OnAdFailedToShow.Clear();
    ad.OnAdImpression.Clear();
    ad.OnAdDismissed.Clear();
    ad.OnAdClicked.Subscribe(this, [this](AdSource& s) { HandleAdClicked(s); });
    ad.OnAdShown.Subscribe(this, [this](AdSource& s) { HandleAdShown(s); });
    ad.OnAdFailedToShow.Subscribe(this,
                                  [this](AdSource& s, const AdError& e) { HandleAdFailedToShow(s, e); });
    ad.OnAdImpression.Subscribe(this,
                                [this](AdSource& s, const ImpressionData* d) { HandleImpression(s, d); });
    ad.OnAdDismissed.Subscribe(this, [this](AdSource& s) { HandleAdDismissed(s); });
}

void AdsBase::HandleAdClicked(AdSource& sender) {
    if (&sender != HeldAd()) return;
    DisplayMessage("HandleAdClicked event received");
}

void AdsBase::HandleAdShown(AdSource& sender) {
    if (&sender != HeldAd()) return;
    DisplayMessage("HandleAdShown event received");
}

void AdsBase::HandleAdDismissed(AdSource& sender) {
    if (&sender != HeldAd()) return;
    DisplayMessage("HandleAdDismissed event received");
    DropHeldAd();
    _showing = false;
    timeToShowAdsDelay = delayBetweenAds;
    RequestAd();
}

void AdsBase::HandleAdFailedToLoad(AdSource& sender, const LoadAdError& args) {
    // Only the answer to the latest request counts.
    if (&sender != CurrentLoader()) return;
    _loading = false;
    DisplayMessage("Ad failed: " + args.message);
    Failed();
}

void AdsBase::HandleAdFailedToShow(AdSource& sender, const AdError& args) {
    if (&sender != HeldAd()) return;
    _showing = false;
    DisplayMessage("HandleAdFailedToShow event received with message: " + args.message);
    Failed();
}

void AdsBase::HandleImpression(AdSource& sender, const ImpressionData* impressionData) {
    if (&sender != HeldAd()) return;
    DisplayMessage("HandleImpression event received with data: " +
                   (impressionData ? impressionData->rawData : std::string("null")));
}

HP_REGISTER(AdsBase, "AdsBase") {
    t.Op("RequestAd", &AdsBase::RequestAd).Op("RetryLoadAd", &AdsBase::RetryLoadAd);
}

}  // namespace hp
