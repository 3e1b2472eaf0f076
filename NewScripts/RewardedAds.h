#pragma once
// Rewarded video ads: one kept loaded, shown with a reward callback that runs once when the
// player has earned the reward, the next loaded as soon as the player closes the video.

#include <functional>
#include <memory>

#include "NewScripts/AdsBase.h"
#include "platform/Ref.h"

namespace hp {

// A parameterless callback tied to the script that gave it: once that script is destroyed it
// is dropped rather than run into it.
struct RewardCallback {
    RewardCallback() = default;
    RewardCallback(Component* owner, std::function<void()> fn)
        : owner(owner), owned(owner != nullptr), fn(std::move(fn)) {}

    Ref<Component> owner;
    bool owned = false;
    std::function<void()> fn;

    explicit operator bool() const { return fn && (!owned || owner); }
};

class RewardedAds : public AdsBase {
public:
    std::shared_ptr<RewardedAdLoader> rewardedAdLoader;
    std::shared_ptr<RewardedAd> rewardedAd;
    RewardCallback onReward;

    void ShowAds(RewardCallback onReward);
    bool HasAds();
    void RequestAd() override;

    void HandleAdLoaded(AdSource& sender, const std::shared_ptr<RewardedAd>& ad);
    void HandleRewarded(AdSource& sender, const Reward& reward);

    void OnDestroy() override;

protected:
    const AdSource* CurrentLoader() const override { return rewardedAdLoader.get(); }
    FullScreenAd* HeldAd() const override { return rewardedAd.get(); }
    void DropHeldAd() override;
    AdLoader& NewLoader() override;

private:
    void ShowAd();
    // The ad the stored callback was given for: its reward, and only its, runs the callback.
    uint64_t _rewardFor = 0;
};

}  // namespace hp
