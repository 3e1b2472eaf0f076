/*
 * HasAds tells whether a video can be offered, and ShowAds stores the callback and shows the held
 * video. The reward comes back through HandleRewarded, which runs the callback. Loaded videos come
 * in through HandleAdLoaded and are kept only if Accept agrees.
 */
#include "NewScripts/RewardedAds.h"

#include <string>

#include "platform/Registry.h"

namespace hp {

void RewardedAds::ShowAds(RewardCallback callback) {
    if (_showing) return;
    if (rewardedAd) {
        // The callback is kept only when a video is held; otherwise it is dropped, and the video
        // requested below will not run it. The delay is tested in HasAds, not here.
        onReward = std::move(callback);
        ShowAd();
    } else {
        failedAttempts = 0;
        RequestAd();
    }
}

// More than a query: with no video held it resets the failure count and requests one, so a later
// call may answer true.
bool RewardedAds::HasAds() {
    if (_showing) return false;
    if (rewardedAd) return timeToShowAdsDelay <= 0;
    failedAttempts = 0;
    RequestAd();
    return false;
}

void RewardedAds::RequestAd() { Request("Rewarded Ad is requested"); }

AdLoader& RewardedAds::NewLoader() {
    rewardedAdLoader = std::make_shared<RewardedAdLoader>();
    rewardedAdLoader->OnAdLoaded.Subscribe(
        this, [this](AdSource& s, const std::shared_ptr<RewardedAd>& ad) { HandleAdLoaded(s, ad); });
    rewardedAdLoader->OnAdFailedToLoad.Subscribe(
        this, [this](AdSource& s, const LoadAdError& e) { HandleAdFailedToLoad(s, e); });
    return *rewardedAdLoader;
}

void RewardedAds::HandleAdLoaded(AdSource& sender, const std::shared_ptr<RewardedAd>& ad) {
    if (Accept(sender, ad.get())) rewardedAd = ad;
}

void RewardedAds::DropHeldAd() {
    if (rewardedAd) rewardedAd->Destroy();
    rewardedAd.reset();
}

void RewardedAds::ShowAd() {
    RewardedAd& ad = *rewardedAd;
    SubscribeShow(ad);
    // Cleared first so that one reward cannot reach HandleRewarded twice through an earlier
    // subscription on the same ad.
    ad.OnUserEarnedReward.Clear();
    ad.OnUserEarnedReward.Subscribe(this, [this](AdSource& s, const Reward& r) { HandleRewarded(s, r); });
    _rewardFor = ad.Id();
    _showing = true;
    ad.Show();
}

void RewardedAds::HandleRewarded(AdSource& sender, const Reward& reward) {
    // A reward may arrive after the dismissal: it belongs to the show it was earned in.
    if (sender.Id() != _rewardFor) return;
    DisplayMessage("HandleRewarded event received: amout = " + std::to_string(reward.amount) +
                   ", type = " + reward.type);
    if (onReward) {
        // Moved out and emptied before it runs, so a second reward finds nothing to run, and a
        // callback stored during the run is not wiped.
        RewardCallback run = std::move(onReward);
        onReward = {};
        run.fn();
    } else {
        onReward = {};
    }
}

void RewardedAds::OnDestroy() {
    DropHeldAd();
    rewardedAdLoader.reset();
    onReward = {};
}

HP_REGISTER(RewardedAds, "RewardedAds") { t.Base<AdsBase>(); }

}  // namespace hp
