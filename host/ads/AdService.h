#pragma once
// The offline ad service in the frame. Loads complete after their latency in real time; every
// event waits in a queue that the dispatcher empties at the start of each game frame (step 1),
// so no handler ever runs inside the call that caused it. A shown ad covers the screen with its
// own interface (AdScreen) and holds the game's frames until it is closed.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ads/AdSettings.h"
#include "host/scene/EngineSystem.h"
#include "platform/Ads.h"

namespace hp {

class AdScreen;

class AdService : public EngineSystem {
public:
    AdService(AdSettings settings, uint32_t gameSeed);
    ~AdService() override;

    // The service of the running engine; none without one.
    static AdService* Current();

    AdSettings& Settings() { return _settings; }

    void BeginFrame(Runtime& rt) override;
    int Order() const override { return -50; }  // before the interface takes this frame's clicks

    // What the platform objects ask for.
    void Register(AdSource& s);
    void Forget(AdSource& s);
    void Load(AdLoader& loader, const AdRequest& request);
    void Show(FullScreenAd& ad);
    void Destroy(FullScreenAd& ad);
    void SetAgeRestricted(bool r) { _ageRestricted = r; }
    bool AgeRestricted() const { return _ageRestricted; }

    // The ad on screen: the player closes it or clicks it.
    bool Showing() const { return _screenAd != 0; }
    void Close();
    void Click();
    // Loads still out, and events waiting for the dispatcher.
    size_t LoadsInFlight() const { return _loads.size(); }
    size_t PendingEvents() const { return _queue.size(); }

private:
    struct Request {
        uint64_t loader;
        AdFormat format;
        std::string unit;
        double remaining;
        bool fills;
    };
    struct Pending {
        uint64_t target;
        // An ad is kept alive until its events are out, even when it is released meanwhile.
        std::shared_ptr<AdSource> keep;
        std::function<void(AdSource&)> raise;
    };
    template <class F>
    void Queue(uint64_t target, F&& raise) {
        _queue.push_back({target, nullptr, std::forward<F>(raise)});
    }
    template <class F>
    void Queue(FullScreenAd& ad, F&& raise) {
        _queue.push_back({ad.Id(), ad.weak_from_this().lock(), std::forward<F>(raise)});
    }
    void Complete(const Request& load);
    void Dispatch();
    void AdvanceShow(double dt);
    void EndShow(bool dismissed);
    void Trace(const char* op, AdFormat format, const std::string& unit) const;

    AdSettings _settings;
    std::mt19937 _random;
    bool _ageRestricted = false;
    std::unordered_map<uint64_t, AdSource*> _live;
    std::vector<Request> _loads;
    std::vector<Pending> _queue, _dispatching;

    // The show on screen.
    uint64_t _screenAd = 0;
    FullScreenAd* _shownAd = nullptr;
    std::unique_ptr<AdScreen> _screen;
    double _shownFor = 0;
    bool _rewardEarned = false;
};

}  // namespace hp
