/*
 * Plays the part of an ad network without one: requests wait out a set latency, then fill or fail
 * as the settings say, and a shown ad runs its countdown on an AdScreen. Outcomes are not raised
 * on the spot but queued, and BeginFrame hands them out in a frame that is not held. Since a shown
 * ad holds the game's frames, the events of a show reach the game once it has ended. _screenAd and
 * _shownAd are set and cleared together and describe the one ad on screen.
 */
#include "host/ads/AdService.h"

#include <cmath>

#include "host/HostAccess.h"
#include "host/ads/AdScreen.h"
#include "host/scene/Runtime.h"
#include "host/trace/Trace.h"

namespace hp {
namespace {

const char* FormatName(AdFormat f) { return f == AdFormat::Rewarded ? "rewarded" : "interstitial"; }

bool IsDemoUnit(const std::string& unit) {
    return unit == Ads::kDemoInterstitialAdUnitId || unit == Ads::kDemoRewardedAdUnitId;
}

// What a house rewarded video gives.
const Reward kHouseReward{1, "reward"};

}  // namespace

// A seed in the ad settings wins over the game's, so fill draws can be repeated or varied on their
// own.
AdService::AdService(AdSettings settings, uint32_t gameSeed)
    : _settings(settings), _random(_settings.seed.value_or(gameSeed)) {
    _loads.reserve(8);
    _queue.reserve(16);
    _dispatching.reserve(16);
}

AdService::~AdService() {
    // The scene (and the scripts' ads with it) went first; what is left is forgotten quietly.
    _screen.reset();
}

AdService* AdService::Current() { return Runtime::CurrentSystem<AdService>(); }

void AdService::Trace(const char* op, AdFormat format, const std::string& unit) const {
    trace::Line("ad").Add("op", op).Add("format", FormatName(format)).Add("unit", unit);
}

void AdService::Register(AdSource& s) { _live[s.Id()] = &s; }

// Called with an ad that is going away, so a show in progress ends without a dismissal event,
// which would need the ad.
void AdService::Forget(AdSource& s) {
    _live.erase(s.Id());
    if (s.Id() == _screenAd) EndShow(false);
}

void AdService::Load(AdLoader& loader, const AdRequest& request) {
    bool fills;
    // Forced failures are used up first, whatever the fill rate, and take no random draw.
    if (_settings.failNext > 0) {
        --_settings.failNext;
        fills = false;
    } else if (_settings.fill >= 1) {
        fills = true;
    } else if (_settings.fill <= 0) {
        fills = false;
    } else {
        // With a fill of 0.3, a draw of 0.25 fills and one of 0.7 does not. The draw is made at
        // request time, so results follow the order of requests and not of their answers.
        fills = std::uniform_real_distribution<double>(0, 1)(_random) < _settings.fill;
    }
    // The loader is noted by its id, not its address, so Complete can find out whether it still
    // exists.
    _loads.push_back({loader.Id(), loader.Format(), request.adUnitId, _settings.latency, fills});
    if (trace::Enabled())
        trace::Line("ad")
            .Add("op", "request")
            .Add("format", FormatName(loader.Format()))
            .Add("unit", request.adUnitId)
            .Add("restricted", _ageRestricted);
}

void AdService::Complete(const Request& load) {
    // A loader let go of before its answer came gets none.
    if (!_live.contains(load.loader)) return;
    if (!load.fills) {
        LoadAdError err{"No fill", load.unit};
        if (trace::Enabled())
            trace::Line("ad")
                .Add("op", "failed-to-load")
                .Add("format", FormatName(load.format))
                .Add("unit", load.unit)
                .Add("message", err.message);
        Queue(load.loader, [err](AdSource& s) {
            auto& l = static_cast<AdLoader&>(s);
            l.OnAdFailedToLoad.Raise(l, err);
        });
        return;
    }
    std::shared_ptr<FullScreenAd> ad;
    if (load.format == AdFormat::Rewarded)
        ad = std::make_shared<RewardedAd>(load.unit);
    else
        ad = std::make_shared<InterstitialAd>(load.unit);
    Trace("loaded", load.format, load.unit);
    // The queued event shares ownership of the new ad and keeps it alive until the loader is
    // handed it.
    Queue(load.loader, [ad](AdSource& s) { HostAccess::RaiseLoaded(static_cast<AdLoader&>(s), ad); });
}

// A destroyed ad is ignored silently, while the other refusals queue a failure event. The order of
// the checks matters: a forced failure is used up only by an ad that could otherwise have been
// shown.
void AdService::Show(FullScreenAd& ad) {
    if (ad.IsDestroyed()) return;
    const char* why = nullptr;
    if (ad.WasShown())
        why = "The ad has already been shown";
    else if (_screenAd != 0)
        why = "Another ad is on screen";
    else if (_settings.failShow > 0) {
        --_settings.failShow;
        why = "The ad could not be shown";
    }
    if (why) {
        AdError err{why};
        if (trace::Enabled())
            trace::Line("ad")
                .Add("op", "failed-to-show")
                .Add("format", FormatName(ad.Format()))
                .Add("unit", ad.AdUnitId())
                .Add("message", err.message);
        Queue(ad, [err](AdSource& s) {
            auto& a = static_cast<FullScreenAd&>(s);
            a.OnAdFailedToShow.Raise(a, err);
        });
        return;
    }
    HostAccess::MarkShown(ad);
    _screenAd = ad.Id();
    _shownAd = &ad;
    // EndShow leaves these two as they were, so each show has to reset them.
    _shownFor = 0;
    _rewardEarned = false;
    _screen = std::make_unique<AdScreen>(
        ad.Format(), IsDemoUnit(ad.AdUnitId()), [this] { Close(); }, [this] { Click(); });
    AdvanceShow(0);
    if (Runtime* rt = Runtime::Current()) rt->HoldFrames(true);
    Trace("shown", ad.Format(), ad.AdUnitId());
    Queue(ad, [](AdSource& s) {
        auto& a = static_cast<FullScreenAd&>(s);
        a.OnAdShown.Raise(a);
    });
    const ImpressionData data{"{\"network\":\"house\",\"format\":\"" + std::string(FormatName(ad.Format())) +
                              "\",\"adUnitId\":\"" + ad.AdUnitId() + "\"}"};
    Trace("impression", ad.Format(), ad.AdUnitId());
    // The event carries its own copy of the data, and the pointer given to handlers refers to that
    // copy, so it is good only while the event is being raised.
    Queue(ad, [data](AdSource& s) {
        auto& a = static_cast<FullScreenAd&>(s);
        a.OnAdImpression.Raise(a, &data);
    });
}

void AdService::Destroy(FullScreenAd& ad) {
    if (ad.IsDestroyed()) return;
    HostAccess::MarkDestroyed(ad);
    Trace("destroyed", ad.Format(), ad.AdUnitId());
    if (ad.Id() == _screenAd) EndShow(false);
}

// A click is only reported; the ad stays up and its countdown goes on.
void AdService::Click() {
    if (!_shownAd) return;
    Trace("clicked", _shownAd->Format(), _shownAd->AdUnitId());
    Queue(*_shownAd, [](AdSource& s) {
        auto& a = static_cast<FullScreenAd&>(s);
        a.OnAdClicked.Raise(a);
    });
}

void AdService::Close() {
    if (_shownAd) EndShow(true);
}

void AdService::EndShow(bool dismissed) {
    // Both values are taken before the state is cleared, because the events below still need the
    // ad.
    FullScreenAd* ad = _shownAd;
    const bool lateReward = _rewardEarned && _settings.reward == RewardMode::AfterDismissal;
    _screenAd = 0;
    _shownAd = nullptr;
    _screen.reset();
    if (Runtime* rt = Runtime::Current()) rt->HoldFrames(false);
    // Forget and Destroy pass false: the show is torn down and the frames released, but the game
    // hears of no dismissal.
    if (!dismissed || !ad) return;
    Trace("dismissed", ad->Format(), ad->AdUnitId());
    Queue(*ad, [](AdSource& s) {
        auto& a = static_cast<FullScreenAd&>(s);
        a.OnAdDismissed.Raise(a);
    });
    // Queued after the dismissal, so in this mode the game sees the ad closed first and the reward
    // second.
    if (lateReward) {
        if (trace::Enabled())
            trace::Line("ad")
                .Add("op", "rewarded")
                .Add("format", FormatName(ad->Format()))
                .Add("unit", ad->AdUnitId())
                .Add("amount", kHouseReward.amount)
                .Add("type", kHouseReward.type);
        Queue(*ad, [](AdSource& s) {
            auto& a = static_cast<RewardedAd&>(s);
            a.OnUserEarnedReward.Raise(a, kHouseReward);
        });
    }
}

void AdService::AdvanceShow(double dt) {
    if (!_shownAd) return;
    _shownFor += dt;
    const bool rewarded = _shownAd->Format() == AdFormat::Rewarded;
    const double length = rewarded ? _settings.rewardAfter : _settings.countdown;
    const double left = length - _shownFor;
    // The _rewardEarned flag makes this happen once per show, though later steps also find the
    // time over. In the after-dismissal mode only the flag is set, and EndShow sends the event.
    if (rewarded && left <= 0 && !_rewardEarned && _settings.reward != RewardMode::Never) {
        _rewardEarned = true;
        if (_settings.reward == RewardMode::AtCountdownEnd) {
            if (trace::Enabled())
                trace::Line("ad")
                    .Add("op", "rewarded")
                    .Add("format", "rewarded")
                    .Add("unit", _shownAd->AdUnitId())
                    .Add("amount", kHouseReward.amount)
                    .Add("type", kHouseReward.type);
            Queue(*_shownAd, [](AdSource& s) {
                auto& a = static_cast<RewardedAd&>(s);
                a.OnUserEarnedReward.Raise(a, kHouseReward);
            });
        }
    }
    // Rounding up shows 5 for 4.2 seconds left and reaches 0 only when the time is really over.
    if (_screen) _screen->Update(left > 0 ? static_cast<int>(std::ceil(left)) : 0, _rewardEarned);
    // Closing clears _shownAd and the screen, so it comes after everything that uses them. A
    // negative closeAfter leaves closing to the button.
    if (_settings.closeAfter >= 0 && _shownFor >= _settings.closeAfter) Close();
}

void AdService::Dispatch() {
    if (_queue.empty()) return;
    // Handlers may load or show ads and so queue more events; those go into the emptied _queue and
    // wait for the next dispatch, leaving the list being walked unchanged.
    _dispatching.swap(_queue);
    for (Pending& p : _dispatching) {
        // An event either holds its target alive itself or looks it up by id, and is dropped when
        // that id is no longer registered.
        AdSource* target = p.keep.get();
        if (!target) {
            auto it = _live.find(p.target);
            if (it == _live.end()) continue;
            target = it->second;
        }
        p.raise(*target);
    }
    _dispatching.clear();
}

void AdService::BeginFrame(Runtime& rt) {
    const double dt = rt.UnscaledDeltaTime();
    // Loads go on in real time whether the game runs or not.
    if (!_loads.empty()) {
        // With a latency of 0.5 and frames of 0.2 seconds, the remainder goes 0.3, 0.1, -0.1, so
        // the answer comes in the third frame.
        for (Request& l : _loads) l.remaining -= dt;
        for (size_t i = 0; i < _loads.size();) {
            if (_loads[i].remaining > 0) {
                ++i;
                continue;
            }
            // Moved out before the erase, which would otherwise destroy the request Complete is
            // reading. The index stays put, as the next request slides into this place.
            const Request done = std::move(_loads[i]);
            _loads.erase(_loads.begin() + static_cast<std::ptrdiff_t>(i));
            Complete(done);
        }
    }
    if (_shownAd && rt.FramesHeld()) AdvanceShow(dt);
    // Handlers are the game's: they run only in the game's own frames.
    if (!rt.FramesHeld()) Dispatch();
}

}  // namespace hp
