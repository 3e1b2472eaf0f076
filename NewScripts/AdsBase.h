#pragma once
// What both ad formats share: the ad unit, the pause between two shows, the load retry policy
// and the failure handlers. Each format keeps one ad of its kind loaded, shows it on request
// and then loads the next.

#include <cstdint>
#include <string>

#include "platform/Ads.h"
#include "platform/SceneScript.h"

namespace hp {

class AdsBase : public SceneScript {
public:
    std::string adUnitId;
    bool isCOPPA = false;
    float delayBetweenAds = 0;
    float timeToShowAdsDelay = 0;
    int32_t failedAttempts = 0;
    static constexpr int32_t maxRetries = 3;

    void Start() override;
    void Update() override;
    // Starts loading one ad; also the name a retry is scheduled by.
    virtual void RequestAd() = 0;

    void Initialize(bool isCOPPA, std::string adUnitId, float delayBetweenAds);
    AdRequest CreateAdRequest(const std::string& adUnitId) const;
    // The ad scripts' diagnostic hook: it keeps the last text and shows nothing.
    void DisplayMessage(std::string message);
    void RetryLoadAd();

    void HandleAdFailedToLoad(AdSource& sender, const LoadAdError& args);
    void HandleAdFailedToShow(AdSource& sender, const AdError& args);
    void HandleImpression(AdSource& sender, const ImpressionData* impressionData);
    void HandleAdClicked(AdSource& sender);
    void HandleAdShown(AdSource& sender);
    void HandleAdDismissed(AdSource& sender);

    // Whether a load is out or the held ad is on screen.
    bool Loading() const { return _loading; }
    bool ShowingAd() const { return _showing; }
    const std::string& LastMessage() const { return _lastMessage; }

protected:
    // The loader of the latest request and the ad held, as the derived format keeps them.
    virtual const AdSource* CurrentLoader() const = 0;
    virtual FullScreenAd* HeldAd() const = 0;
    // Destroys the held ad through the service and lets go of it.
    virtual void DropHeldAd() = 0;
    // A fresh loader of the format, its handlers subscribed.
    virtual AdLoader& NewLoader() = 0;

    // What both formats' RequestAd do, `message` being the format's own.
    void Request(const char* message);
    // Whether a loaded ad is the answer to the latest request; one that is not is destroyed.
    bool Accept(AdSource& sender, FullScreenAd* ad);
    // Subscribes the shared handlers to the held ad's events, once per show.
    void SubscribeShow(FullScreenAd& ad);
    // Counts a failure and schedules a retry while the counter allows.
    void Failed();

    bool _loading = false;
    bool _showing = false;

private:
    std::string _lastMessage;
};

}  // namespace hp
