// Advertising: the ad manager and its ad units, the two ad formats with their pause, loading and
// retries, the rewarded healing, and the ad on screen holding the game. Everything goes through
// the offline ad service's own events, as the game meets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NewScripts/AddHealth.h"
#include "NewScripts/AdsManager.h"
#include "NewScripts/FreeHealing.h"
#include "host/ads/AdScreen.h"
#include "host/ads/AdService.h"
#include "host/scene/SceneLoader.h"
#include "platform/Audio.h"
#include "platform/CharacterHealth.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Counts the game's own frames.
class FrameCounter : public SceneScript {
public:
    // Public so a test can read it straight off the component: an unchanged count over several
    // stepped frames shows that scripts were held, a higher one that they ran again.
    int updates = 0;
    void Update() override { ++updates; }
};
// The quoted name is the "type" that scene JSON uses; the empty body means the component has no
// fields to load.
HP_REGISTER(FrameCounter, "TestFrameCounter") {}

// `fields` is spliced in as raw JSON members after the manager's "type", so it is written without
// a leading or trailing comma. Left empty, the manager keeps its defaults, which include a pause
// of 60 s between ads.
std::string ManagerScene(const std::string& fields = "") {
    return R"({"objects": [
        {"name": "Ads", "components": [{"type": "AdsManager")" +
           (fields.empty() ? std::string() : ", " + fields) + R"(}]},
        {"name": "Player", "tag": "Player", "components": [{"type": "CharacterHealth", "Health": 30}]},
        {"name": "Counter", "components": [{"type": "TestFrameCounter"}]}]})";
}

// The ad options are chosen before the run starts, and Settings() reaches the running service for
// changes during a test. Most checks read the trace through AdOps and Count. The accessors below
// dereference the manager and its two formats unchecked, so a scene with an AdsManager has to be
// loaded first.
class AdsTest : public SceneFixture {
protected:
    void SetUp() override {
        // Loads fill at once unless a test says otherwise; the player closes what shows.
        _options.ads.fill = 1;
        _options.ads.latency = 0;
        // The countdown holds back an interstitial's close button for 2 s, so tests step more than
        // that before calling ClickClose.
        _options.ads.countdown = 2;
        // The reward falls due 3 s into a rewarded ad, which is why the tests step 3.5 s before
        // closing one.
        _options.ads.rewardAfter = 3;
        // The base SetUp comes last, with the options already filled in. A test that calls
        // TearDown and SetUp for each case gets these values back, so it has to set its own
        // changes again afterwards.
        SceneFixture::SetUp();
    }
    // Returns a reference, so a write acts on the service now running. It must be fetched again
    // after a new SetUp, as Current() is asked on each call.
    AdSettings& Settings() { return AdService::Current()->Settings(); }
    AdsManager* Manager() { return AdsManager::Instance(); }
    InterstitialAds& Interstitial() { return *Manager()->interstitialAds; }
    RewardedAds& Rewarded() { return *Manager()->rewardedAds; }

    // The ad service's trace: "op format" for each line, optionally of one format.
    std::vector<std::string> AdOps(const std::string& format = "") const {
        // Without a format an entry reads "request interstitial"; with one, only that format's
        // lines are kept and the entry is just "request". Order is the order of the trace, so
        // comparing whole vectors checks the sequence and also that nothing extra happened.
        std::vector<std::string> out;
        for (auto& l : Trace("ad"))
            if (format.empty() || l["format"] == format)
                out.push_back(l["op"].get<std::string>() +
                              (format.empty() ? " " + l["format"].get<std::string>() : ""));
        return out;
    }
    // Counts over the trace since the last ClearTrace, so a test that clears midway starts again
    // from 0. Each line adds the 0 or 1 of the combined condition.
    int Count(const std::string& op, const std::string& format) const {
        int n = 0;
        for (auto& l : Trace("ad")) n += l["op"] == op && l["format"] == format;
        return n;
    }
    // The manager's countdowns run out (a minute of game time).
    void PassThePause() { StepSeconds(61); }
    // The player presses the ad's close button, as a pointer would.
    void ClickClose() {
        // Looked up at each call, since the ad screen exists only while an ad shows. The ASSERT
        // below leaves just this helper when it fails, and the calling test runs on.
        SceneObject* close = Obj("/AdScreen/Close");
        ASSERT_TRUE(close && close->ActiveInHierarchy()) << "no close button on screen";
        // The click goes to the centre of the button's screen rectangle, so it passes through the
        // normal pointer handling and does not depend on where the layout puts the button.
        const Rect r = close->GetComponent<RectTransform>()->ScreenRect();
        UI::Click({r.x + r.width / 2, r.y + r.height / 2});
    }
    // Finds the player by tag each time, so it reads the player of the current scene after a load.
    // It needs a tagged object with a CharacterHealth; neither lookup is checked for null.
    float PlayerHealth() { return Scene::FindWithTag("Player")->GetComponent<CharacterHealth>()->Health; }
};

// ---------------------------------------------------------------- the manager

TEST_F(AdsTest, TheFirstManagerStaysForTheRunAndALaterCopyRemovesItself) {
    Load(ManagerScene());
    StepSeconds(10);
    AdsManager* first = Manager();
    ASSERT_NE(first, nullptr);
    InterstitialAds* interstitial = first->interstitialAds.Get();
    // 60 s less the 10 s just stepped leaves 50. The value is kept so that the check after the
    // second load can tell a countdown that went on from one that was set back to 60.
    const float left = interstitial->timeToShowAdsDelay;
    EXPECT_NEAR(left, 50, 0.1);

    // This scene brings an AdsManager of its own while the first one is still alive. The step
    // after it gives the copy a frame in which to go.
    Load(ManagerScene(), "again");
    Step(1);
    EXPECT_EQ(Manager(), first);
    EXPECT_EQ(Manager()->interstitialAds.Get(), interstitial);
    int managers = 0;
    Rt().ForEachObject([&](SceneObject& o) { managers += o.GetComponent<AdsManager>() != nullptr; });
    EXPECT_EQ(managers, 1) << "the copy goes with its whole object";
    // The countdowns go on where they were; the copy started no loads of its own.
    EXPECT_LT(interstitial->timeToShowAdsDelay, left);
    // Both requests date from the first load, as the trace is not cleared in between; a second one
    // would mean the copy had started its formats before leaving.
    EXPECT_EQ(Count("request", "interstitial"), 1);
    EXPECT_EQ(Count("request", "rewarded"), 1);
}

TEST_F(AdsTest, EachFormatRequestsTheUnitOfTheStoreOrTheDemoUnit) {
    struct Case {
        const char* fields;
        const char* interstitial;
        const char* rewarded;
    };
    // The cases hold bare character pointers, so these two strings must outlive the loop that
    // reads them.
    const std::string demoI{Ads::kDemoInterstitialAdUnitId}, demoR{Ads::kDemoRewardedAdUnitId};
    const Case cases[] = {
        {R"("market": "GooglePlay", "adUnitGoogle": {"interstitialAdUnitId": "g-i", "rewardedAdUnitId": "g-r"})",
         "g-i", "g-r"},
        {R"("market": "Amazon", "adUnitAmazon": {"interstitialAdUnitId": "a-i", "rewardedAdUnitId": "a-r"})",
         "a-i", "a-r"},
        // Test builds use the demo units whatever the store.
        {R"("market": "Amazon", "isTest": true, "adUnitAmazon": {"interstitialAdUnitId": "a-i", "rewardedAdUnitId": "a-r"})",
         demoI.c_str(), demoR.c_str()},
        // An empty unit falls back to the demo unit of its type only.
        {R"("market": "GooglePlay", "adUnitGoogle": {"interstitialAdUnitId": "g-i", "rewardedAdUnitId": ""})",
         "g-i", demoR.c_str()},
        {R"("market": "AppStore", "adUnitGoogle": {"interstitialAdUnitId": "g-i", "rewardedAdUnitId": "g-r"})",
         demoI.c_str(), demoR.c_str()},
        {"", demoI.c_str(), demoR.c_str()},
    };
    for (const Case& c : cases) {
        // The manager outlives a scene load, so without a fresh run the first case's manager, with
        // its units, would serve all the later ones. The fixture's own TearDown then matches the
        // last SetUp.
        TearDown();
        SetUp();
        ClearTrace();
        Load(ManagerScene(c.fields));
        Step(1);
        std::vector<std::string> units;
        for (auto& l : Trace("ad"))
            if (l["op"] == "request")
                units.push_back(l["format"].get<std::string>() + " " + l["unit"].get<std::string>());
        // Comparing the whole list demands exactly one request for each format, the interstitial's
        // first.
        EXPECT_EQ(units, (std::vector<std::string>{std::string("interstitial ") + c.interstitial,
                                                   std::string("rewarded ") + c.rewarded}))
            << c.fields;
    }
}

TEST_F(AdsTest, TheAgeRestrictedFlagGoesWithEveryRequest) {
    Load(ManagerScene(R"("isCOPPA": true)"));
    Step(1);
    for (auto& l : Trace("ad"))
        if (l["op"] == "request") { EXPECT_EQ(l["restricted"], true); }
    // The flag has to reach the service-wide setting as well as the single requests checked above.
    EXPECT_TRUE(Ads::AgeRestrictedUser());
}

// With the default pause of 60 s the rewarded ad is ready after 30 s. The calls fall at about 29,
// 31, 59 and 60.5 s of game time, just before and just after each limit.
TEST_F(AdsTest, TheFirstInterstitialWaitsAWholePauseAndTheFirstRewardedHalf) {
    Load(ManagerScene());
    StepSeconds(29);
    EXPECT_FALSE(Manager()->HasAdsReward());
    Manager()->ShowAds();
    StepSeconds(2);
    EXPECT_TRUE(Manager()->HasAdsReward()) << "30 s of game time have passed";
    StepSeconds(28);
    Manager()->ShowAds();
    Step(1);
    EXPECT_FALSE(Ads::Showing()) << "59 s: the interstitial still waits";
    StepSeconds(1.5);
    Manager()->ShowAds();
    EXPECT_TRUE(Ads::Showing());
    EXPECT_EQ(Count("request", "interstitial"), 1) << "the waiting calls started no loads";
}

// The object stays active exactly when `isAmazon` agrees with the manager's market being Amazon. A
// scene without a manager counts as not Amazon, hence the last two rows.
TEST_F(AdsTest, TheAmazonSwitcherShowsWhatBelongsToTheBuild) {
    struct Case {
        const char* manager;  // none: no manager in the scene
        bool isAmazon;
        bool active;
    };
    const Case cases[] = {
        {R"("market": "Amazon")", true, true},
        {R"("market": "Amazon")", false, false},
        {R"("market": "GooglePlay")", true, false},
        {R"("market": "GooglePlay")", false, true},
        {nullptr, true, false},
        {nullptr, false, true},
    };
    for (const Case& c : cases) {
        // A fresh run is needed here for the rows without a manager, which would otherwise find
        // the one kept from the row before.
        TearDown();
        SetUp();
        ClearTrace();
        // The switched object is listed ahead of the manager, so the result must not depend on the
        // manager coming first in the scene.
        std::string objects =
            std::string(R"({"name": "Switched", "components": [{"type": "AmazonSwitcher", "isAmazon": )") +
            (c.isAmazon ? "true" : "false") + "}]}";
        if (c.manager)
            objects += std::string(R"(, {"name": "Ads", "components": [{"type": "AdsManager", )") +
                       c.manager + "}]}";
        Load(R"({"objects": [)" + objects + "]}");
        Step(1);
        EXPECT_EQ(Obj("/Switched")->ActiveSelf(), c.active)
            << (c.manager ? c.manager : "no manager") << c.isAmazon;
    }
}

TEST_F(AdsTest, AButtonOfALaterSceneReachesTheManagerKeptFromTheMenu) {
    const std::string game =
        R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Continue", "position": [640, 300, 0], "components": [{"type": "RectTransform", "size": [300, 80]},
            {"type": "Image"}, {"type": "Button", "onClick": [{"component": "AdsManager", "op": "ShowAds"}]}]}]}]})";
    // Without a manager the call does nothing and says nothing.
    Load(game, "game");
    Step(1);
    UI::Click({640, 300});
    EXPECT_TRUE(Logs().empty());
    // A pause of 0 makes the interstitial showable as soon as its load is answered, which the two
    // steps below allow for.
    Load(ManagerScene(R"("delayBetweenAds": 0)"), "menu");
    Step(2);
    // The same scene as before, still without a manager of its own. The button names only a
    // component type, and now the click finds the manager that survived the menu.
    Load(game, "game");
    Step(1);
    UI::Click({640, 300});
    EXPECT_TRUE(Ads::Showing());
    // An unknown op is refused while the scene loads, so a misspelt name does not wait for
    // somebody to press the button.
    EXPECT_THROW(Load(R"({"objects": [{"name": "B", "components": [{"type": "Button",
        "onClick": [{"component": "AdsManager", "op": "NoSuchOp"}]}]}]})"),
                 SceneError);
}

// ---------------------------------------------------------------- the formats

TEST_F(AdsTest, AnInterstitialShowsOnlyOnceThePauseIsOverAndLoadsWhenNoneIsHeld) {
    Load(ManagerScene());
    StepSeconds(47.5);
    ClearTrace();
    // 12.5 s of the pause left: nothing at all, not even a load.
    EXPECT_NEAR(Interstitial().timeToShowAdsDelay, 12.5, 0.05);
    // Set by hand so that the two outcomes can be told apart: a call during the pause must leave
    // the 2 alone, while the later call that starts a load must set it to 0.
    Interstitial().failedAttempts = 2;
    Manager()->ShowAds();
    Step(1);
    EXPECT_TRUE(AdOps().empty());
    EXPECT_EQ(Interstitial().failedAttempts, 2);

    // Pause over, but the held ad is gone: the call resets the counter and loads; nothing shows.
    StepSeconds(13);
    // Destroy ends the ad with the service and reset drops the handle. The empty handle is what
    // makes ShowAds load instead of show. The trace is cleared afterwards, so the list checked
    // below starts with the call itself.
    Interstitial().interstitial->Destroy();
    Interstitial().interstitial.reset();
    ClearTrace();
    Manager()->ShowAds();
    EXPECT_EQ(Interstitial().failedAttempts, 0);
    EXPECT_EQ(AdOps(), (std::vector<std::string>{"request interstitial"}));
    EXPECT_FALSE(Ads::Showing());
    EXPECT_EQ(Interstitial().interstitial, nullptr) << "the answer never comes inside the call";
    // Even with a latency of 0 the answer needs a frame. The failed attempt to show did not
    // restart the pause, so the next ShowAds can show at once.
    Step(1);
    EXPECT_NE(Interstitial().interstitial, nullptr);
    Manager()->ShowAds();
    EXPECT_TRUE(Ads::Showing());
}

TEST_F(AdsTest, FourFailedLoadsGiveThreeRetriesAndAnEntryPointStartsAgain) {
    Settings().fill = 0;
    Load(ManagerScene());
    StepSeconds(30);
    // Requests go out at about 0, 5, 10 and 15 s. The fourth failure schedules nothing, so the
    // rest of the 30 s adds no more.
    EXPECT_EQ(Count("request", "rewarded"), 4) << "the first try and three retries, 5 s apart";
    EXPECT_EQ(Count("failed-to-load", "rewarded"), 4);
    EXPECT_EQ(Rewarded().failedAttempts, 4);
    EXPECT_EQ(Rewarded().LastMessage(), "Max retry attempts reached. Not retrying immediately.");
    std::vector<double> times;
    for (auto& l : Trace("ad"))
        if (l["op"] == "request" && l["format"] == "rewarded") times.push_back(l["time"]);
    ASSERT_EQ(times.size(), 4u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 5, 0.05);

    // With no ad held, asking is itself an entry point: it answers false, sets the counter from 4
    // back to 0 and sends the fifth request. That one fails too, so the counter is 1 two frames
    // later.
    EXPECT_FALSE(Manager()->HasAdsReward());
    EXPECT_EQ(Rewarded().failedAttempts, 0);
    EXPECT_EQ(Count("request", "rewarded"), 5);
    Step(2);
    EXPECT_EQ(Rewarded().failedAttempts, 1);
    EXPECT_EQ(Rewarded().LastMessage(), "Ad failed: No fill");
}

TEST_F(AdsTest, ShowFailuresShareTheCounterWithLoadFailures) {
    Load(R"({"objects": [{"name": "Ads"}]})");
    // Added directly, without a manager, so the test drives this one format alone and nothing else
    // touches its counter.
    auto* ads = Obj("/Ads")->AddComponent<InterstitialAds>();
    Settings().failNext = 2;
    Settings().failShow = 2;
    ads->Initialize(false, "unit", 0);
    // Loads at about 0 and 5 s fail and bring the counter to 2; the one at about 10 s succeeds.
    StepSeconds(11);  // two failures, two retries, then an ad
    ASSERT_NE(ads->interstitial, nullptr);
    EXPECT_EQ(ads->failedAttempts, 2) << "a load does not reset the counter";
    ads->ShowAds();
    Step(1);
    EXPECT_EQ(ads->failedAttempts, 3);
    EXPECT_EQ(ads->LastMessage(),
              "HandleAdFailedToShow event received with message: The ad could not be shown");
    EXPECT_TRUE(ads->IsInvoking("RequestAd")) << "the third failure still retries";
    StepSeconds(5.1);  // the retry replaces the ad that failed
    // Three loads came before the show and this retry is the fourth. The ad that failed to show
    // was still held, so it is destroyed when the new one takes its place.
    EXPECT_EQ(Count("request", "interstitial"), 4);
    EXPECT_EQ(Count("destroyed", "interstitial"), 1);
    ads->ShowAds();
    Step(1);
    EXPECT_EQ(ads->failedAttempts, 4);
    EXPECT_FALSE(ads->IsInvoking("RequestAd"));
    EXPECT_NE(ads->interstitial, nullptr) << "with the retries used up the ad stays for the next show";
}

TEST_F(AdsTest, RetriesWaitWhileTheGameIsPaused) {
    Settings().fill = 0;
    Load(R"({"objects": [{"name": "Ads"}]})");
    auto* ads = Obj("/Ads")->AddComponent<RewardedAds>();
    ads->Initialize(false, "unit", 0);
    // The first failure arrives in this frame, so a retry is already waiting when the time scale
    // drops to 0.
    Step(1);
    Time::SetTimeScale(0);
    // In unscaled time these 20 s would cover all three retries, at 5, 10 and 15 s. None may go
    // out, because the wait counts game time.
    StepSeconds(20);
    EXPECT_EQ(Count("request", "rewarded"), 1);
    Time::SetTimeScale(1);
    StepSeconds(5.1);
    EXPECT_EQ(Count("request", "rewarded"), 2);
}

TEST_F(AdsTest, TheRewardRunsTheCallbackOnceEvenAfterTheDismissal) {
    struct Case {
        RewardMode mode;
        int runs;
    };
    for (Case c : {Case{RewardMode::AtCountdownEnd, 1}, Case{RewardMode::AfterDismissal, 1},
                   Case{RewardMode::Never, 0}}) {
        TearDown();
        SetUp();
        ClearTrace();
        Settings().reward = c.mode;
        Load(ManagerScene(R"("delayBetweenAds": 0)"));
        Step(2);
        // The callbacks capture the counters by reference, so a counter must live until its
        // callback has run or been replaced. Both happen within this pass of the loop.
        int runs = 0;
        ASSERT_TRUE(Manager()->HasAdsReward());
        Manager()->ShowAdsReward(RewardCallback(nullptr, [&] { ++runs; }));
        StepSeconds(3.5);
        ClickClose();
        Step(2);
        EXPECT_EQ(runs, c.runs) << int(c.mode);
        if (c.mode == RewardMode::Never) {
            EXPECT_TRUE(bool(Rewarded().onReward)) << "a video without a reward keeps the callback";
            // ... which the next show replaces, never running it.
            Step(1);
            ASSERT_TRUE(Manager()->HasAdsReward());
            int second = 0;
            Manager()->ShowAdsReward(RewardCallback(nullptr, [&] { ++second; }));
            // Changed with the second ad already on screen, and it still counts for that ad: the
            // callback runs once although the show began in the mode without rewards.
            Settings().reward = RewardMode::AtCountdownEnd;
            StepSeconds(3.5);
            ClickClose();
            Step(2);
            EXPECT_EQ(runs, 0);
            EXPECT_EQ(second, 1);
        } else {
            EXPECT_FALSE(bool(Rewarded().onReward));
        }
    }
}

// ---------------------------------------------------------------- what the game's copy got wrong

TEST_F(AdsTest, OneLoadIsOutPerFormatAndWaitingRetriesGiveWayToALoadOrAShow) {
    // Two seconds keep both first loads unanswered while the loop below asks again and again. Each
    // of those calls finds a load already out and must not add another, so the loop has to end
    // before the latency does.
    Settings().latency = 2;
    Load(ManagerScene(R"("delayBetweenAds": 0)"));
    Step(1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(Manager()->HasAdsReward());
        Manager()->ShowAds();
        Step(10);
    }
    EXPECT_EQ(Count("request", "rewarded"), 1);
    EXPECT_EQ(Count("request", "interstitial"), 1);

    // A failed show leaves a retry waiting; a good show before it cancels it, so the ad on
    // screen is never destroyed and only the dismissal loads the next.
    StepSeconds(2);
    // The ads have arrived by now. Only the next show fails, and its ad stays held, so the second
    // ShowAds can use it while the retry is still waiting.
    Settings().failShow = 1;
    Settings().latency = 0;
    Manager()->ShowAds();
    Step(1);
    ASSERT_TRUE(Interstitial().IsInvoking("RequestAd"));
    Manager()->ShowAds();
    EXPECT_TRUE(Ads::Showing());
    EXPECT_FALSE(Interstitial().IsInvoking("RequestAd"));
    Interstitial().RetryLoadAd();  // even asked to load mid-show
    StepSeconds(2.5);
    ClickClose();
    // Longer than the 5 s of a retry. Game time stood still during the show, so a retry left
    // uncancelled would come due only now and add a third request.
    StepSeconds(6);
    EXPECT_EQ(Count("destroyed", "interstitial"), 1) << "only the dismissal destroys the shown ad";
    // One request from the start and one after the dismissal; neither the cancelled retry nor the
    // call made during the show added any.
    EXPECT_EQ(Count("request", "interstitial"), 2);
    EXPECT_EQ(Count("dismissed", "interstitial"), 1);
}

TEST_F(AdsTest, TheRewardOfAScriptThatIsGoneIsDropped) {
    const std::string heal = R"({"objects": [
        {"name": "Ads", "components": [{"type": "AdsManager", "delayBetweenAds": 0}]},
        {"name": "Player", "tag": "Player", "components": [{"type": "CharacterHealth", "Health": 30}]},
        {"name": "Heal", "components": [{"type": "AddHealth"}]}]})";
    Load(heal);
    Step(2);
    Obj("/Heal")->GetComponent<AddHealth>()->OnBtnAddHealth();
    ASSERT_TRUE(Ads::Showing());
    // The scene goes while the video plays (its button's frame asked for a load too).
    Load(
        R"({"objects": [{"name": "Player", "tag": "Player", "components": [{"type": "CharacterHealth", "Health": 30}]}]})",
        "next");
    StepSeconds(3.5);
    ClickClose();
    Step(2);
    // The service did deliver the reward, so it was the callback that was dropped. The new scene
    // has a player at 30 on purpose: a stray heal would show as 80.
    EXPECT_EQ(Count("rewarded", "rewarded"), 1);
    EXPECT_NEAR(PlayerHealth(), 30, 1) << "the reward of the gone button heals nobody";
    EXPECT_FALSE(bool(Rewarded().onReward));
}

TEST_F(AdsTest, TheHealButtonAddsFiftyHealthUpToTheMaximumOrNothingWithoutAPlayer) {
    Load(R"({"objects": [
        {"name": "Ads", "components": [{"type": "AdsManager", "delayBetweenAds": 0}]},
        {"name": "Player", "tag": "Player", "components": [{"type": "CharacterHealth", "Health": 30}]},
        {"name": "Heal", "components": [{"type": "AddHealth"}]}]})");
    Step(2);
    auto* heal = Obj("/Heal")->GetComponent<AddHealth>();
    EXPECT_EQ(heal->health.Get(), Scene::FindWithTag("Player")->GetComponent<CharacterHealth>());
    // One whole viewing from the button to the dismissal. The two frames at the end let the reward
    // and the next load arrive, so it can be called again straight away.
    auto watch = [&] {
        heal->OnBtnAddHealth();
        ASSERT_TRUE(Ads::Showing());
        StepSeconds(3.5);
        ClickClose();
        Step(2);
    };
    watch();
    EXPECT_NEAR(PlayerHealth(), 80, 0.5);
    // 80 and 50 would make 130, so this second viewing meets the limit of 100.
    watch();
    EXPECT_FLOAT_EQ(PlayerHealth(), 100) << "kept at the maximum after the frame";

    // No player any more: the reward finds nobody and does nothing.
    Scene::FindWithTag("Player")->SetTag("Untagged");
    Step(1);
    watch();
    // The third video still earned its reward; only the search for a player came up empty.
    EXPECT_EQ(Count("rewarded", "rewarded"), 3);

    // Nothing ready: "No Ads", and a load starts when no ad is held.
    Rewarded().rewardedAd.reset();
    ClearTrace();
    heal->OnBtnAddHealth();
    EXPECT_EQ(Logs(), (std::vector<std::string>{"No Ads"}));
    EXPECT_EQ(AdOps(), (std::vector<std::string>{"request rewarded"}));
}

TEST_F(AdsTest, WithoutAManagerTheHealingScriptsDoNothing) {
    Load(R"({"objects": [
        {"name": "Player", "tag": "Player", "components": [{"type": "CharacterHealth", "Health": 30}]},
        {"name": "Heal", "components": [{"type": "AddHealth"}]},
        {"name": "Panel", "components": [{"type": "FreeHealing", "panelWatchVideo": {"ref": "/Panel/Watch"},
            "panelNoVideo": {"ref": "/Panel/NoVideo"}}], "children": [{"name": "Watch"}, {"name": "NoVideo"}]}]})");
    Step(1);
    Obj("/Heal")->GetComponent<AddHealth>()->OnBtnAddHealth();
    Obj("/Panel")->GetComponent<FreeHealing>()->ShowAdsReward();
    Step(1);
    EXPECT_TRUE(Logs().empty());
    EXPECT_TRUE(Trace("ad").empty());
    // Without a manager the panel does not even turn to its no-video page, unlike when a manager
    // is there but has no ad ready.
    EXPECT_TRUE(Obj("/Panel/Watch")->ActiveSelf());
}

// ---------------------------------------------------------------- the free-healing panel

class FreeHealingTest : public AdsTest {
protected:
    // The panel starts closed with its pages the wrong way round, Watch off and NoVideo on, so a
    // test can see that opening it sets both. The two frames run before any slow-down, which gives
    // the first ad time to load.
    void Open(float delayBetweenAds) {
        Load(R"({"objects": [
            {"name": "Ads", "components": [{"type": "AdsManager", "delayBetweenAds": )" +
             std::to_string(delayBetweenAds) + R"(}]},
            {"name": "Player", "tag": "Player", "components": [{"type": "CharacterHealth", "Health": 30}]},
            {"name": "Panel", "active": false, "components": [{"type": "FreeHealing",
                "panelWatchVideo": {"ref": "/Panel/Watch"}, "panelNoVideo": {"ref": "/Panel/NoVideo"}}],
             "children": [{"name": "Watch", "active": false}, {"name": "NoVideo", "active": true}]}]})");
        Step(2);
    }
    SceneObject* Panel() { return Obj("/Panel"); }
    FreeHealing* Healing() { return Panel()->GetComponent<FreeHealing>(); }
};

TEST_F(FreeHealingTest, TheRewardHealsClosesThePanelAndRestoresTheTimeScale) {
    Open(0);
    Panel()->SetActive(true);
    EXPECT_TRUE(Obj("/Panel/Watch")->ActiveSelf());
    EXPECT_FALSE(Obj("/Panel/NoVideo")->ActiveSelf());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.001f);
    EXPECT_FLOAT_EQ(Healing()->savedTimeScale, 1);
    Healing()->ShowAdsReward();
    // The ad's own clock ignores the time scale: at 0.001 these 3.5 s would be only 0.0035 s of
    // game time, yet the reward at 3 s is reached.
    StepSeconds(3.5);
    ClickClose();
    Step(2);
    EXPECT_NEAR(PlayerHealth(), 80, 0.5);
    EXPECT_FALSE(Panel()->ActiveSelf());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1);
    // The saved value goes back to 0 once it has been given back.
    EXPECT_FLOAT_EQ(Healing()->savedTimeScale, 0);
}

TEST_F(FreeHealingTest, ClosingGivesBackOnlyThePanelsOwnSlowDown) {
    Open(0);
    // Opened while paused: closing it restores the pause.
    Time::SetTimeScale(0);
    Panel()->SetActive(true);
    Panel()->SetActive(false);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0);

    // Opened in the pause menu, then the menu's continue: closing it leaves the game running.
    Time::SetTimeScale(1e-6f);
    Panel()->SetActive(true);
    Time::SetTimeScale(1);
    // The panel had saved 1e-6, but the scale has been changed to 1 since it opened. Giving back
    // the old value here would leave the game all but frozen.
    Panel()->SetActive(false);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1);

    // Open while the scene goes (the menu's main-menu button sets 1 first): nothing is carried over.
    Time::SetTimeScale(1e-6f);
    Panel()->SetActive(true);
    Time::SetTimeScale(1);
    // The load takes the open panel away with its scene, so its closing code must respect the new
    // scale just as SetActive(false) does.
    Load(R"({"objects": []})", "menu");
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1);
}

TEST_F(FreeHealingTest, WhileThePauseRunsThePanelTurnsToItsNoVideoPage) {
    Open(60);  // the rewarded pause: 30 s, counting a thousand times slower while the panel is open
    StepSeconds(20);
    Panel()->SetActive(true);
    // At a scale of 0.001 these 15 s add 0.015 s, so about 20.015 s of the 30 have passed and the
    // ad is not ready. Counted in real time it would be 35 s and the video would show.
    StepSeconds(15);
    ClearTrace();
    Healing()->ShowAdsReward();
    EXPECT_EQ(Logs(), (std::vector<std::string>{"No ads"}));
    EXPECT_FALSE(Obj("/Panel/Watch")->ActiveSelf());
    EXPECT_TRUE(Obj("/Panel/NoVideo")->ActiveSelf());
    EXPECT_FALSE(Ads::Showing());
    EXPECT_TRUE(Panel()->ActiveSelf());
}

// ---------------------------------------------------------------- the ad on screen

TEST_F(AdsTest, AnAdOnScreenHoldsTheGameUntilThePlayerClosesIt) {
    Load(R"({"objects": [
        {"name": "Ads", "components": [{"type": "AdsManager", "delayBetweenAds": 0}]},
        {"name": "Counter", "components": [{"type": "TestFrameCounter"}]},
        {"name": "Music", "components": [{"type": "AudioSource", "loop": true,
            "clip": {"tone": 330, "length": 8, "name": "theme"}}]}]})");
    Step(2);
    auto* counter = Obj("/Counter")->GetComponent<FrameCounter>();
    auto* music = Obj("/Music")->GetComponent<AudioSource>();
    ASSERT_TRUE(music->IsPlaying());
    ClearTrace();
    const std::string before = Interstitial().LastMessage();
    Manager()->ShowAds();
    EXPECT_TRUE(Ads::Showing());
    Step(1);  // the frame of the call runs on; the next ones are held
    // Taken after the frame that was allowed to finish, so any later change of these three values
    // would mean that the hold leaks.
    const int updates = counter->updates;
    const double gameTime = Time::TimeSinceStart();
    const float played = music->Time();

    StepSeconds(1);
    // One second of the two has passed: the button already exists but is inactive. The next 1.5 s
    // bring the total to 2.5 and uncover it.
    EXPECT_FALSE(Obj("/AdScreen/Close")->ActiveSelf()) << "an interstitial can be closed after its countdown";
    StepSeconds(1.5);
    EXPECT_EQ(counter->updates, updates);
    EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), gameTime);
    EXPECT_FLOAT_EQ(music->Time(), played);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1) << "the time scale is not the ad's to touch";
    EXPECT_EQ(Interstitial().LastMessage(), before) << "no event reaches the game mid-show";

    // A click on the ad itself is a click, not a close; the game below gets nothing.
    UI::Click({640, 360});
    EXPECT_TRUE(Ads::Showing());
    ClickClose();
    // The show ends inside the click, with no frame between; the game itself runs again in the
    // step that follows.
    EXPECT_FALSE(Ads::Showing());
    Step(1);
    EXPECT_GT(counter->updates, updates);
    EXPECT_GT(music->Time(), played);
    EXPECT_EQ(Obj("/AdScreen"), nullptr);
    // The first load is missing because the trace was cleared before the show. At the end the
    // order matters: the dismissal destroys the used ad and then requests the next.
    EXPECT_EQ(AdOps("interstitial"), (std::vector<std::string>{"shown", "impression", "clicked", "dismissed",
                                                               "destroyed", "request"}));
    std::vector<std::string> countdown;
    for (auto& l : Trace("text"))
        if (l["object"] == "/AdScreen/Countdown") countdown.push_back(l["text"]);
    EXPECT_EQ(countdown, (std::vector<std::string>{"Close in 2", "Close in 1", ""}));
    EXPECT_EQ(Interstitial().timeToShowAdsDelay, 0) << "the pause after a dismissal is the manager's, here 0";
}

TEST_F(AdsTest, AnAdClosesItselfWhenTheSettingsSaySo) {
    Settings().closeAfter = 4;
    Load(ManagerScene(R"("delayBetweenAds": 0)"));
    Step(2);
    Manager()->ShowAdsReward(RewardCallback(nullptr, [] {}));
    // The reward is due at 3 s and the close at 4 s. The checks at 3.9 and 4.1 s bracket the
    // close, and no click is sent, so the dismissal is the ad's own.
    StepSeconds(3.9);
    EXPECT_TRUE(Ads::Showing());
    StepSeconds(0.2);
    EXPECT_FALSE(Ads::Showing());
    EXPECT_EQ(Count("rewarded", "rewarded"), 1);
    EXPECT_EQ(Count("dismissed", "rewarded"), 1);
}

}  // namespace
}  // namespace hp::test
