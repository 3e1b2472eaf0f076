// The audio manager's theme fades, its effect sounds and the music volumes along the route.
#include <gtest/gtest.h>

#include <vector>

#include "Events/AudioManager.h"
#include "Events/TriggerMusic.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Time.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

constexpr const char* kScene = R"({"objects": [
    {"name": "Audio", "components": [
        {"type": "AudioSource", "loop": true, "playOnAwake": false},
        {"type": "AudioManager",
         "AudioUI": {"ref": "/UI"}, "AudioEvents": {"ref": "/Events"},
         "click": {"tone": 880, "length": 0.1, "name": "click"},
         "rifle": {"tone": 220, "length": 0.5, "name": "rifle"},
         "townTheme": {"tone": 440, "length": 4, "name": "town"}}]},
    {"name": "UI", "components": [{"type": "AudioSource", "playOnAwake": false}]},
    {"name": "Events", "components": [{"type": "AudioSource", "playOnAwake": false}]},
    {"name": "Player", "tag": "Player", "components": [{"type": "BoxCollider"}]},
    {"name": "Car", "tag": "Car", "components": [{"type": "BoxCollider"}]},
    {"name": "MusicZone", "components": [
        {"type": "BoxCollider", "isTrigger": true},
        {"type": "TriggerMusic", "triggerMusic": {"tone": 330, "length": 4, "name": "port"}}]}
]})";

class AudioManagerTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        AudioListener::SetVolume(1.0f);  // the listener volume lasts for the whole run
        Load(kScene);
        Step();
    }
    AudioManager& Manager() { return *Obj("/Audio")->GetComponent<AudioManager>(); }
    AudioSource& Theme() { return *Obj("/Audio")->GetComponent<AudioSource>(); }
    AudioClip PortClip() { return Obj("/MusicZone")->GetComponent<TriggerMusic>()->triggerMusic; }
    // Volumes seen after each of `frames` frames.
    std::vector<float> Volumes(int frames) {
        std::vector<float> v;
        for (int i = 0; i < frames; ++i) {
            Step();
            v.push_back(Theme().Volume());
        }
        return v;
    }
};

TEST_F(AudioManagerTest, SetsItselfUpAndHalvesTheListenerVolume) {
    EXPECT_EQ(AudioManager::instance.Get(), &Manager());
    EXPECT_EQ(Manager().source.Get(), &Theme());
    EXPECT_FLOAT_EQ(AudioListener::Volume(), 0.5f);
}

TEST_F(AudioManagerTest, EffectSoundsPlayOnTheirOwnSources) {
    Manager().ClickButton();
    Manager().TakeRifle();
    auto& ui = *Obj("/UI")->GetComponent<AudioSource>();
    auto& events = *Obj("/Events")->GetComponent<AudioSource>();
    EXPECT_EQ(ui.Clip().Name(), "click");
    EXPECT_TRUE(ui.IsPlaying());
    EXPECT_EQ(events.Clip().Name(), "rifle");
    EXPECT_TRUE(events.IsPlaying());
    EXPECT_FALSE(Theme().IsPlaying());
}

TEST_F(AudioManagerTest, FadeInRisesByTheFrameStepFromSilenceToFull) {
    Manager().PlayTheme();
    EXPECT_EQ(Theme().Clip().Name(), "town");
    EXPECT_TRUE(Theme().IsPlaying());
    auto v = Volumes(60);
    // Δt a frame from 0 up to 0.9, then straight to 1: about 0.9 s at 60 frames a second.
    EXPECT_NEAR(v[0], 2.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(v[49], 51.0f / 60.0f, 1e-3f);
    EXPECT_LT(v[51], 0.9f);
    EXPECT_FLOAT_EQ(v[55], 1.0f);
    EXPECT_FLOAT_EQ(v.back(), 1.0f);
}

TEST_F(AudioManagerTest, PlayThemeAtFullVolumeRestartsTheThemeFromSilence) {
    Manager().PlayTheme();
    Step(90);
    ASSERT_FLOAT_EQ(Theme().Volume(), 1.0f);
    Theme().SetTime(1.5f);
    Manager().PlayTheme();
    EXPECT_FLOAT_EQ(Theme().Time(), 0.0f);
    EXPECT_LT(Theme().Volume(), 0.05f);
    Step(60);
    EXPECT_FLOAT_EQ(Theme().Volume(), 1.0f);
}

TEST_F(AudioManagerTest, FadeOutSilencesWithoutStopping) {
    Manager().PlayTheme();
    Step(60);
    Manager().StopPlayTheme();
    EXPECT_NEAR(Theme().Volume(), 1.0f - 1.0f / 60.0f, 1e-4f);
    auto v = Volumes(60);
    EXPECT_NEAR(v[29], 1.0f - 31.0f / 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v.back(), 0.0f);
    EXPECT_TRUE(Theme().IsPlaying());
    EXPECT_EQ(Theme().Clip().Name(), "town");
}

TEST_F(AudioManagerTest, CrossFadeSwitchesTheClipOnlyWhenSilent) {
    Manager().PlayTheme();
    Step(60);
    ClearTrace();
    Manager().PlayThemePort(PortClip());
    int switchedAt = -1;
    for (int i = 0; i < 120; ++i) {
        Step();
        if (switchedAt < 0 && Theme().Clip().Name() == "port") {
            switchedAt = i;
            // Silenced, switched, and the fade-in's first step taken in the same frame.
            EXPECT_NEAR(Theme().Volume(), 1.0f / 60.0f, 1e-4f);
            EXPECT_LT(Theme().Time(), 0.05f);
        }
    }
    // Down from 1 to 0.1 takes 54 frames; the clip changes in the frame it gets there.
    EXPECT_NEAR(switchedAt, 53, 1);
    EXPECT_FLOAT_EQ(Theme().Volume(), 1.0f);
    EXPECT_TRUE(Theme().IsPlaying());
    bool playedPort = false;
    for (auto& l : Trace("audio"))
        if (l["op"] == "play" && l["clip"] == "port") playedPort = true;
    EXPECT_TRUE(playedPort);
}

TEST_F(AudioManagerTest, FadesFollowGameTimeSoAPauseHoldsTheVolume) {
    Time::SetTimeScale(1e-6f);  // the pause menu's
    Step();
    Manager().PlayTheme();
    Step(120);
    EXPECT_LT(Theme().Volume(), 1e-3f);
    Time::SetTimeScale(1.0f);
    Step(60);
    EXPECT_FLOAT_EQ(Theme().Volume(), 1.0f);
}

// Only the latest volume routine moves the theme: a cross-fade or fade-in started while the other
// is halfway ends what it took over, instead of both pushing the volume back and forth for ever.
// A fade-in that catches a cross-fade still fading out makes it switch to its clip at once, so the
// music it was bringing in is what fades in.
TEST_F(AudioManagerTest, ANewVolumeRoutineTakesOverTheRunningOne) {
    struct Case {
        const char* name;
        bool crossFadeFirst;
    };
    for (Case c : {Case{"cross-fade during a fade-in", false}, Case{"fade-in during a cross-fade", true}}) {
        SCOPED_TRACE(c.name);
        Load(kScene);
        Step();
        if (c.crossFadeFirst) {
            Manager().PlayTheme();
            Step(60);
            Manager().PlayThemePort(PortClip());
        } else {
            Manager().PlayTheme();
        }
        Step(25);
        const float halfway = Theme().Volume();
        ASSERT_GT(halfway, 0.3f);
        ASSERT_LT(halfway, 0.7f);
        if (c.crossFadeFirst) {
            Manager().PlayTheme();
            // The fade-in starts from silence; at the cross-fade's next step its clip plays from
            // the start, and from then on the volume only rises, one frame step at a time.
            Step();
            EXPECT_EQ(Theme().Clip().Name(), "port");
            EXPECT_LT(Theme().Time(), 0.05f);
            float last = Theme().Volume();
            for (int i = 0; i < 40; ++i) {
                Step();
                if (Theme().Volume() >= 1.0f) break;
                EXPECT_NEAR(Theme().Volume() - last, 1.0f / 60.0f, 1e-4f);
                last = Theme().Volume();
            }
        } else {
            Manager().PlayThemePort(PortClip());
            // The cross-fade goes down from where the fade-in had got to.
            EXPECT_NEAR(Theme().Volume(), halfway - 1.0f / 60.0f, 1e-4f);
        }
        Step(200);
        EXPECT_FLOAT_EQ(Theme().Volume(), 1.0f);
        EXPECT_EQ(Theme().Clip().Name(), "port");
        EXPECT_TRUE(Theme().IsPlaying());
    }
}

TEST_F(AudioManagerTest, AFadeOutTakesOverAFadeInAndEndsSilent) {
    Manager().PlayTheme();
    Step(20);
    // Started by name on the manager, as the chase's end does.
    Manager().StartRoutine("AudioCrossfadeTownStop");
    // A fade-out always goes down from full.
    EXPECT_NEAR(Theme().Volume(), 1.0f - 1.0f / 60.0f, 1e-4f);
    Step(120);
    EXPECT_FLOAT_EQ(Theme().Volume(), 0.0f);
}

TEST_F(AudioManagerTest, MusicVolumeCrossFadesOnceForThePlayerOnly) {
    Manager().PlayTheme();
    Step(60);
    auto* zone = Obj("/MusicZone")->GetComponent<TriggerMusic>();
    auto& car = *Obj("/Car")->GetComponent<Collider>();
    auto& player = *Obj("/Player")->GetComponent<Collider>();
    zone->OnTriggerEnter(car);
    Step(120);
    EXPECT_EQ(Theme().Clip().Name(), "town");
    EXPECT_NE(Obj("/MusicZone")->GetComponent<TriggerMusic>(), nullptr);

    zone->OnTriggerEnter(player);
    zone->OnTriggerEnter(player);  // a second collider in the same step
    Step();
    EXPECT_EQ(Obj("/MusicZone")->GetComponent<TriggerMusic>(), nullptr);
    Step(120);
    EXPECT_EQ(Theme().Clip().Name(), "port");
    EXPECT_FLOAT_EQ(Theme().Volume(), 1.0f);
    int portPlays = 0;
    for (auto& l : Trace("audio"))
        if (l["op"] == "play" && l["clip"] == "port") ++portPlays;
    EXPECT_EQ(portPlays, 1);
}

}  // namespace
}  // namespace hp::test
