#pragma once
// The advertising service: loaders that fetch one full-screen ad each (an interstitial or a
// rewarded video) and the ad objects they deliver, with their events. The service is offline:
// it serves the game's own house ads.
//
// Every event is raised on the frame thread by the service's dispatcher at the start of a game
// frame, never inside the call that caused it. While an ad covers the screen the game's frames
// are held (no game time passes, sounds pause); what happened during the show (shown,
// impression, clicks, the reward, the dismissal) arrives in order once the game runs again.
//
//   auto loader = std::make_shared<InterstitialAdLoader>();
//   loader->OnAdLoaded.Subscribe(this, [this](AdSource& from, const std::shared_ptr<InterstitialAd>& ad) {
//   ... }); loader->LoadAd(Ads::BuildRequest(unitId));

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

enum class AdFormat { Interstitial, Rewarded };

// What one load asks for: exactly one ad unit, nothing else (no targeting of any kind).
struct AdRequest {
    std::string adUnitId;
};

struct LoadAdError {
    std::string message;
    std::string adUnitId;
};

struct AdError {
    std::string message;
};

struct ImpressionData {
    std::string rawData;
};

struct Reward {
    int32_t amount = 0;
    std::string type;
};

class AdSource;

// One event of a loader or an ad. Handlers run in the order they subscribed; a handler given
// an owner is skipped once that owner is destroyed.
template <class... A>
class AdEvent {
public:
    using Handler = std::function<void(AdSource& sender, A...)>;

    void Subscribe(Component* owner, Handler fn) {
        _handlers.push_back({Ref<Component>(owner), owner != nullptr, std::move(fn)});
    }
    void Clear() { _handlers.clear(); }
    size_t Count() const { return _handlers.size(); }

    // Called by the service's dispatcher.
    void Raise(AdSource& sender, A... args) const {
        // A handler may subscribe or clear: run from a copy.
        const std::vector<Entry> copy = _handlers;
        for (const Entry& e : copy) {
            if (e.owned && !e.owner) continue;
            if (e.fn) e.fn(sender, args...);
        }
    }

private:
    struct Entry {
        Ref<Component> owner;
        bool owned = false;
        Handler fn;
    };
    std::vector<Entry> _handlers;
};

// A loader or an ad object: the sender of ad events. Ids are unique within a run.
class AdSource {
public:
    AdSource(const AdSource&) = delete;
    AdSource& operator=(const AdSource&) = delete;
    virtual ~AdSource();

    AdFormat Format() const { return _format; }
    uint64_t Id() const { return _id; }

protected:
    explicit AdSource(AdFormat format);

private:
    AdFormat _format;
    uint64_t _id;
};

// A loaded full-screen ad. It shows once; Destroy (or letting go of the last handle) releases it.
class FullScreenAd : public AdSource, public std::enable_shared_from_this<FullScreenAd> {
public:
    ~FullScreenAd() override;

    AdEvent<> OnAdClicked;
    AdEvent<> OnAdShown;
    AdEvent<const AdError&> OnAdFailedToShow;
    AdEvent<const ImpressionData*> OnAdImpression;  // the data may be none
    AdEvent<> OnAdDismissed;                        // the player closed the ad

    const std::string& AdUnitId() const { return _adUnitId; }
    // Shows the ad full screen over the game (or raises failed-to-show).
    void Show();
    // Releases the ad: it is not shown again and raises no new event (what it raised before
    // still arrives); an ad on screen goes away at once, without a dismissal.
    void Destroy();
    bool IsDestroyed() const { return _destroyed; }
    bool WasShown() const { return _shown; }

protected:
    FullScreenAd(AdFormat format, std::string adUnitId);

private:
    friend class HostAccess;
    std::string _adUnitId;
    bool _destroyed = false;
    bool _shown = false;
};

class InterstitialAd : public FullScreenAd {
public:
    explicit InterstitialAd(std::string adUnitId)
        : FullScreenAd(AdFormat::Interstitial, std::move(adUnitId)) {}
};

class RewardedAd : public FullScreenAd {
public:
    explicit RewardedAd(std::string adUnitId) : FullScreenAd(AdFormat::Rewarded, std::move(adUnitId)) {}
    // The player has earned the reward.
    AdEvent<const Reward&> OnUserEarnedReward;
};

// Starts one asynchronous request for an ad; ad-loaded or failed-to-load follows once.
class AdLoader : public AdSource {
public:
    AdEvent<const LoadAdError&> OnAdFailedToLoad;
    void LoadAd(const AdRequest& request);

protected:
    explicit AdLoader(AdFormat format) : AdSource(format) {}

private:
    friend class HostAccess;
    virtual void RaiseLoaded(std::shared_ptr<FullScreenAd> ad) = 0;
};

class InterstitialAdLoader : public AdLoader {
public:
    InterstitialAdLoader() : AdLoader(AdFormat::Interstitial) {}
    AdEvent<const std::shared_ptr<InterstitialAd>&> OnAdLoaded;

private:
    void RaiseLoaded(std::shared_ptr<FullScreenAd> ad) override;
};

class RewardedAdLoader : public AdLoader {
public:
    RewardedAdLoader() : AdLoader(AdFormat::Rewarded) {}
    AdEvent<const std::shared_ptr<RewardedAd>&> OnAdLoaded;

private:
    void RaiseLoaded(std::shared_ptr<FullScreenAd> ad) override;
};

struct Ads {
    // The service's demo ad units: always house test ads, whatever the build is for.
    static constexpr std::string_view kDemoInterstitialAdUnitId = "harbor-demo/interstitial";
    static constexpr std::string_view kDemoRewardedAdUnitId = "harbor-demo/rewarded";

    // Declares the user age-restricted (child-directed treatment) for every later request.
    static void SetAgeRestrictedUser(bool restricted);
    static bool AgeRestrictedUser();
    static AdRequest BuildRequest(std::string_view adUnitId) { return AdRequest{std::string(adUnitId)}; }
    // Whether an ad covers the screen now.
    static bool Showing();
};

}  // namespace hp
