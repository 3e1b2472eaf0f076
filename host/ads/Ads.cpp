// The ad objects the scripts hold: thin handles that ask the running service for everything.
#include "platform/Ads.h"
#include "host/ads/AdService.h"

namespace hp {
namespace {
uint64_t g_nextId = 1;
}  // namespace

// Ids start at 1, which leaves 0 free for AdService to mean that no ad is on screen. Without a
// running service the object still gets its id but is not registered.
AdSource::AdSource(AdFormat format) : _format(format), _id(g_nextId++) {
    if (auto* s = AdService::Current()) s->Register(*this);
}

AdSource::~AdSource() {
    if (auto* s = AdService::Current()) s->Forget(*this);
}

FullScreenAd::FullScreenAd(AdFormat format, std::string adUnitId)
    : AdSource(format), _adUnitId(std::move(adUnitId)) {}

// Destroy runs while the FullScreenAd part still exists; ~AdSource then makes the service forget
// the object.
FullScreenAd::~FullScreenAd() { Destroy(); }

void FullScreenAd::Show() {
    if (auto* s = AdService::Current()) s->Show(*this);
}

void FullScreenAd::Destroy() {
    // Makes the destructor's call harmless after a script has already destroyed the ad.
    if (_destroyed) return;
    if (auto* s = AdService::Current())
        s->Destroy(*this);
    else
        _destroyed = true;
}

void AdLoader::LoadAd(const AdRequest& request) {
    if (auto* s = AdService::Current()) s->Load(*this, request);
}

// The cast checks nothing at run time, so the service must pass an ad that was created as an
// InterstitialAd.
void InterstitialAdLoader::RaiseLoaded(std::shared_ptr<FullScreenAd> ad) {
    OnAdLoaded.Raise(*this, std::static_pointer_cast<InterstitialAd>(ad));
}

void RewardedAdLoader::RaiseLoaded(std::shared_ptr<FullScreenAd> ad) {
    OnAdLoaded.Raise(*this, std::static_pointer_cast<RewardedAd>(ad));
}

void Ads::SetAgeRestrictedUser(bool restricted) {
    if (auto* s = AdService::Current()) s->SetAgeRestricted(restricted);
}

bool Ads::AgeRestrictedUser() {
    auto* s = AdService::Current();
    return s && s->AgeRestricted();
}

bool Ads::Showing() {
    auto* s = AdService::Current();
    return s && s->Showing();
}

}  // namespace hp
