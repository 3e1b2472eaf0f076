// The event manager with its score text and rifle pick-up, the banner and its save form, the
// town mission's opening orders and the police car's light bar.
#include <gtest/gtest.h>

#include <string>

#include "Events/AudioManager.h"
#include "Events/Dialogue2.h"
#include "Events/EventManager.h"
#include "Events/Event_Rifle.h"
#include "Events/HaveRifle.h"
#include "Events/Lights.h"
#include "Events/Message.h"
#include "Events/TownText.h"
#include "platform/Audio.h"
#include "platform/CharacterMotor.h"
#include "platform/Physics.h"
#include "platform/PrefStore.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// A mission scene with what the event manager, the banner and the light bar reach. The player
// stands away from every volume, so only the tests move bodies into them.
constexpr const char* kMission = R"({"objects": [
    {"name": "Events", "components": [
        {"type": "EventManager", "score": {"ref": "/Hud/Score"}, "eventButton": {"ref": "/Hud/EventButton"},
         "John": {"ref": "/John"}, "RevolverUI": {"ref": "/Hud/RevolverUI"}, "RifleUI": {"ref": "/Hud/RifleUI"}},
        {"type": "Message", "messageObj": {"ref": "/Hud/Banner"}}]},
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
        {"name": "Banner", "active": false, "components": [{"type": "Text"},
            {"type": "AudioSource", "playOnAwake": false, "clip": {"tone": 880, "length": 0.3, "name": "banner"}}]},
        {"name": "Score", "components": [{"type": "Text"}]},
        {"name": "EventButton", "active": false},
        {"name": "RevolverUI"},
        {"name": "RifleUI", "active": false},
        {"name": "Reminder", "active": false, "components": [
            {"type": "RectTransform", "size": [400, 200]}, {"type": "Image"},
            {"type": "Dialogue2", "playerPanel": {"ref": "Page"}}],
         "children": [{"name": "Page", "active": false}]}]},
    {"name": "Audio", "components": [
        {"type": "AudioSource", "playOnAwake": false},
        {"type": "AudioManager", "AudioEvents": {"ref": "/Audio/Effects"},
         "rifle": {"tone": 440, "length": 1, "name": "rifle"},
         "townTheme": {"tone": 220, "length": 30, "name": "town"}}],
     "children": [{"name": "Effects", "components": [{"type": "AudioSource", "playOnAwake": false}]}]},
    {"name": "John", "tag": "Player", "position": [30, 0, 0], "components": [{"type": "CharacterMotor"}]},
    {"name": "M4", "position": [0, 0.2, 0]},
    {"name": "Event_Rifle", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]},
                                           {"type": "Event_Rifle"}]},
    {"name": "RifleReminder", "position": [-10, 0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true}, {"type": "HaveRifle", "dialog": {"ref": "/Hud/Reminder"}}]},
    {"name": "PoliceCar", "position": [50, 0, 0], "children": [
        {"name": "Blue", "components": [{"type": "Light", "range": 7}]},
        {"name": "Red", "components": [{"type": "Light", "range": 7}]},
        {"name": "Siren", "components": [{"type": "AudioSource", "playOnAwake": false, "loop": true,
                                          "clip": {"tone": 660, "length": 2, "name": "siren"}}]}],
     "components": [{"type": "Lights", "blue": {"ref": "Blue"}, "red": {"ref": "Red"}, "speed": 3,
                     "source": {"ref": "Siren"}}]}]})";

// Every accessor looks its object up by path again on each call, so a test may load the mission
// several times without holding pointers into an old scene. They dereference the result unchecked,
// so LoadMission has to come first.
class EventManagerTest : public SceneFixture {
protected:
    // Splices extra into the objects array before loading: rfind lands on the last "]}", which
    // closes that array and the root. Extra is therefore one or more whole JSON objects without a
    // leading comma. The closing Step runs the first frame, so stored preferences a test depends
    // on have to be set before this call.
    void LoadMission(const std::string& extra = {}) {
        std::string scene = kMission;
        if (!extra.empty()) scene.insert(scene.rfind("]}"), "," + extra);
        Load(scene);
        Step();
    }
    EventManager& Events() { return *EventManager::instance; }
    // The Message on /Events. The town test adds a second Message on another object that drives
    // the same banner, so the banner's state is not this component's alone.
    Message& Banner() { return *Obj("/Events")->GetComponent<Message>(); }
    bool BannerShown() const { return Obj("/Hud/Banner")->ActiveSelf(); }
    std::string BannerText() const { return Obj("/Hud/Banner")->GetComponent<Text>()->GetText(); }
    std::string ScoreText() const { return Obj("/Hud/Score")->GetComponent<Text>()->GetText(); }
    // John's JSON lists just a CharacterMotor, so the collider handed to the trigger methods has
    // to come with that component.
    Collider& John() { return *Obj("/John")->GetComponent<Collider>(); }
    int Weapon() { return Obj("/John")->GetComponent<CharacterMotor>()->Weapon; }
    AudioSource& Effects() { return *Obj("/Audio/Effects")->GetComponent<AudioSource>(); }
    // How often a source of the object started its clip (one-shots aside).
    int Plays(std::string_view object) const {
        // Matches by the end of the path, so a full path such as "/Hud/Banner" keeps other objects
        // out of the count. The count runs from the last ClearTrace, which is why tests that loop
        // over cases clear the trace first.
        int n = 0;
        for (auto& l : Trace("audio"))
            if (l["op"] == "play" && l["object"].get<std::string>().ends_with(object)) ++n;
        return n;
    }
    Lights& Bar() { return *Obj("/PoliceCar")->GetComponent<Lights>(); }
    Light& Blue() { return *Obj("/PoliceCar/Blue")->GetComponent<Light>(); }
    Light& Red() { return *Obj("/PoliceCar/Red")->GetComponent<Light>(); }
    AudioSource& Siren() { return *Obj("/PoliceCar/Siren")->GetComponent<AudioSource>(); }
};

// ---------------------------------------------------------------- score

TEST_F(EventManagerTest, ScoreTextShowsTheStoredScoreFromTheFirstFrameAndStaysPut) {
    struct Case {
        int stored;  // -1: no "Score" stored (a new game)
        const char* text;
    };
    // The new-game case has to run first: the second case stores "Score" and nothing in the loop
    // removes the key again.
    for (Case c : {Case{-1, "Score: 0"}, Case{23, "Score: 23"}}) {
        SCOPED_TRACE(c.text);
        ClearTrace();
        if (c.stored >= 0) PrefStore::SetInt("Score", c.stored);
        LoadMission();
        EXPECT_EQ(ScoreText(), c.text);
        StepSeconds(2.0);
        EXPECT_EQ(ScoreText(), c.text);
        // Two seconds of frames refresh the text, yet a single change may be traced: the one that
        // first shows the score. A second entry would mean that another value was shown in
        // between.
        int changes = 0;
        for (auto& l : Trace("text"))
            if (l["object"] == "/Hud/Score") ++changes;
        EXPECT_EQ(changes, 1);
    }
    // The text follows the number every frame, whoever changes it.
    Events().currentScore = 41;
    Step();
    EXPECT_EQ(ScoreText(), "Score: 41");
}

// ---------------------------------------------------------------- rifle

TEST_F(EventManagerTest, RiflePickedUpBeforeSavePointTwoWithBannerSoundAndEventEvenIfStored) {
    // Save point 1 is the last value at which a stored rifle is ignored; the test of the silent
    // return starts at 2.
    PrefStore::SetInt("Rifle", 1);
    PrefStore::SetInt("SavePoint", 1);
    LoadMission();
    // The stored rifle does not count this early in the mission.
    ASSERT_NE(Obj("/M4"), nullptr);
    ASSERT_NE(Obj("/Event_Rifle"), nullptr);
    // Weapon 0 goes with the revolver panel and weapon 2 with the rifle panel, so the number and
    // the two panels have to change together.
    EXPECT_EQ(Weapon(), 0);
    EXPECT_TRUE(Obj("/Hud/RevolverUI")->ActiveSelf());
    EXPECT_FALSE(Obj("/Hud/RifleUI")->ActiveSelf());

    // The button does nothing for another story event.
    Events().currentEvent = "NewCar";
    // EventButton acts on whatever currentEvent names. The Step after it gives a deferred removal
    // time to happen, so a wrongly taken rifle would show up in the check of /M4.
    Events().EventButton();
    Step();
    ASSERT_NE(Obj("/M4"), nullptr);

    // Three walks in and out of the pick-up offer the button each time.
    auto& pickUp = *Obj("/Event_Rifle")->GetComponent<Event_Rifle>();
    // The trigger methods are called directly, so no physics step is needed. Each entry logs its
    // own "find_rifle", while leaving logs nothing and takes the button away.
    for (int i = 0; i < 3; ++i) {
        pickUp.OnTriggerEnter(John());
        EXPECT_TRUE(Obj("/Hud/EventButton")->ActiveSelf());
        EXPECT_EQ(Events().currentEvent, "Event_Rifle");
        pickUp.OnTriggerExit(John());
        EXPECT_FALSE(Obj("/Hud/EventButton")->ActiveSelf());
    }
    // A fourth entry is needed because the last exit withdrew the offer. The press then takes the
    // rifle, and the Step lets the destroyed objects leave the scene before they are looked up.
    pickUp.OnTriggerEnter(John());
    Events().EventButton();
    Step();

    EXPECT_EQ(Obj("/M4"), nullptr);
    EXPECT_EQ(Obj("/Event_Rifle"), nullptr);
    EXPECT_EQ(Weapon(), 2);
    EXPECT_EQ(PrefStore::GetInt("Rifle"), 1);
    EXPECT_FALSE(Obj("/Hud/RevolverUI")->ActiveSelf());
    EXPECT_TRUE(Obj("/Hud/RifleUI")->ActiveSelf());
    EXPECT_FALSE(Obj("/Hud/EventButton")->ActiveSelf());
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(BannerText(), "You raised the rifle");
    EXPECT_TRUE(Effects().IsPlaying());
    EXPECT_EQ(Effects().Clip().Name(), "rifle");
    // Three entries in the loop and one before the press give four "find_rifle", followed by one
    // "take_rifle". The earlier press for "NewCar" adds nothing.
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"find_rifle", "find_rifle", "find_rifle",
                                                           "find_rifle", "take_rifle"}));
}

// Past save point 2 only a rifle already stored keeps the pick-up quiet.
TEST_F(EventManagerTest, RiflePickedUpLateInTheMissionIsAnnouncedTheFirstTime) {
    // No "Rifle" value is stored here, so a late save point alone must neither restore the rifle
    // at load nor mute its pick-up.
    PrefStore::SetInt("SavePoint", 3);
    LoadMission();
    Obj("/Event_Rifle")->GetComponent<Event_Rifle>()->OnTriggerEnter(John());
    Events().EventButton();
    Step();
    EXPECT_EQ(Weapon(), 2);
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(BannerText(), "You raised the rifle");
    EXPECT_EQ(Plays("/Audio/Effects"), 1);
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"find_rifle", "take_rifle"}));
}

TEST_F(EventManagerTest, StoredRifleComesBackSilentlyFromSavePointTwoOn) {
    // The cases pin both conditions: save point 2 is already enough, and a stored 2 does not pass
    // for "has the rifle", so the value is compared with 1 and not merely tested for being
    // non-zero.
    struct Case {
        int savePoint, rifle;
        bool taken;
    };
    // Only a stored 1 brings the rifle back.
    for (Case c : {Case{2, 1, true}, Case{3, 1, true}, Case{3, 0, false}, Case{3, 2, false}}) {
        SCOPED_TRACE("SavePoint " + std::to_string(c.savePoint) + ", Rifle " + std::to_string(c.rifle));
        // Without this, the zero counts for sound and analytics below would include entries from
        // the previous case.
        ClearTrace();
        PrefStore::SetInt("SavePoint", c.savePoint);
        PrefStore::SetInt("Rifle", c.rifle);
        LoadMission();
        EXPECT_EQ(Obj("/M4") == nullptr, c.taken);
        EXPECT_EQ(Obj("/Event_Rifle") == nullptr, c.taken);
        EXPECT_EQ(Obj("/Hud/RifleUI")->ActiveSelf(), c.taken);
        EXPECT_EQ(Obj("/Hud/RevolverUI")->ActiveSelf(), !c.taken);
        EXPECT_EQ(Weapon(), c.taken ? 2 : 0);
        // A restored rifle changes the weapon, panels and objects as a pick-up does, but without
        // banner, sound or analytics event.
        EXPECT_FALSE(BannerShown());
        EXPECT_EQ(Plays("/Audio/Effects"), 0);
        EXPECT_TRUE(AnalyticsEvents().empty());
    }
}

TEST_F(EventManagerTest, RifleReminderOpensItsDialogueThatClosesOnAClickAfterTwoSeconds) {
    LoadMission();
    auto& reminder = *Obj("/RifleReminder")->GetComponent<HaveRifle>();
    reminder.OnTriggerEnter(John());
    // This frame counts towards the two seconds, which is why the next wait is shortened by 1/60
    // to reach 1.9.
    Step();
    SceneObject* dialog = Obj("/Hud/Reminder");
    ASSERT_TRUE(dialog->ActiveSelf());
    EXPECT_TRUE(Obj("/Hud/Reminder/Page")->ActiveSelf());
    // A click at 1.9 seconds is counted but leaves the page up; one past 2 seconds closes it.
    StepSeconds(1.9 - 1.0 / 60);
    UI::ClickObject(*dialog, {0, 0});
    Step();
    ASSERT_NE(Obj("/Hud/Reminder"), nullptr);
    // 1.9 seconds, one frame and 0.15 add up to about 2.07, just past the two-second limit.
    StepSeconds(0.15);
    UI::ClickObject(*dialog, {0, 0});
    Step();
    // Closing destroys the whole dialogue object instead of hiding it, so the dialog pointer must
    // not be used after this frame.
    EXPECT_EQ(Obj("/Hud/Reminder"), nullptr);
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"dialogue_click", "dialogue_click"}));
}

// ---------------------------------------------------------------- banner

TEST_F(EventManagerTest, NewMessageReplacesTheBannerAtOnceAndHidesSixSecondsAfterIt) {
    LoadMission();
    Banner().MessageAnimation("First");
    Step();
    EXPECT_EQ(BannerText(), "First");
    StepSeconds(2.0);
    Banner().MessageAnimation("Second");
    EXPECT_EQ(BannerText(), "Second");
    EXPECT_TRUE(BannerShown());
    // About 7.9 seconds have passed since "First" but 5.9 since "Second". If the first message's
    // timer were still running, it would have hidden the banner by now.
    StepSeconds(5.9);  // the first message's six seconds are long over
    EXPECT_TRUE(BannerShown());
    StepSeconds(0.2);
    EXPECT_FALSE(BannerShown());
    // Each message starts the banner's clip once, also when it replaces one that is still showing.
    EXPECT_EQ(Plays("/Hud/Banner"), 2);
}

// The two calls are not symmetrical: MessageSave leaves a running message timer alive, whereas
// MessageAnimation stops a running save timer. Both write to the same banner object, so the older
// timer can hide the newer text in the first case only.
TEST_F(EventManagerTest, SaveBannerLateInAMessageHidesItEarlyAndAMessageCutsASaveBannerShort) {
    LoadMission();
    Banner().MessageAnimation("Orders");
    StepSeconds(5.0);
    Banner().MessageSave();
    EXPECT_EQ(BannerText(), "Savepoint");
    // 5.0 + 0.9 = 5.9 seconds into the message, just short of its six; the next 0.2 carry it to
    // 6.1, when the save banner is a mere 1.1 seconds old.
    StepSeconds(0.9);
    EXPECT_TRUE(BannerShown());
    StepSeconds(0.2);  // the message's own six seconds end and take the save banner with it
    EXPECT_FALSE(BannerShown());
    StepSeconds(3.5);  // the save routine's hide finds it hidden already
    EXPECT_FALSE(BannerShown());
    // Hiding deactivates the object and leaves its text alone, so the last text can still be read.
    EXPECT_EQ(BannerText(), "Savepoint");

    Banner().MessageSave();
    StepSeconds(1.0);
    Banner().MessageAnimation("Next");
    // The save banner would have ended at 4.0 seconds and this is 4.5 after it began, but "Next"
    // is 3.5 seconds old. The 2.6 that follow bring it to 6.1, past its own six.
    StepSeconds(3.5);  // past the save banner's four seconds: it was cut off
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(BannerText(), "Next");
    StepSeconds(2.6);
    EXPECT_FALSE(BannerShown());
}

TEST_F(EventManagerTest, ProcessMessageStaysUntilTurnedOff) {
    LoadMission();
    Banner().ProcessMessageOn("Hold on");
    // Eight seconds outlast both the six of a message and the four of a save banner, so neither
    // timer can be at work here. This form also plays no clip.
    StepSeconds(8.0);
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(BannerText(), "Hold on");
    EXPECT_EQ(Plays("/Hud/Banner"), 0);
    Banner().ProcessMessageOff();
    EXPECT_FALSE(BannerShown());
}

// ---------------------------------------------------------------- light bar

TEST_F(EventManagerTest, LightBarTogglesAndFlashesInOpposition) {
    LoadMission();
    // The bar starts switched off, so two toggles bring it back to off. The lights are loaded with
    // range 7, so the zeros below show that switching off overwrites the range.
    Bar().LightActive();
    Bar().LightActive();
    EXPECT_FALSE(Bar().isWork);
    EXPECT_FLOAT_EQ(Blue().range, 0.0f);
    EXPECT_FLOAT_EQ(Red().range, 0.0f);
    EXPECT_FALSE(Siren().IsPlaying());
    // Off, nothing flashes.
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(Blue().range, 0.0f);

    Bar().LightActive();
    EXPECT_TRUE(Bar().isWork);
    // Switching on starts blue at the top of the sweep and red at the bottom. Their sum, 2.3 + 0.5
    // = 2.8, has to hold in every later frame, since one gains what the other loses.
    EXPECT_FLOAT_EQ(Blue().range, 2.3f);
    EXPECT_FLOAT_EQ(Red().range, 0.5f);
    EXPECT_TRUE(Siren().IsPlaying());
    // With speed 3 this is 0.06. A light turns round after reaching its limit, so it may pass it
    // by up to one step: the lowest value lies between about 0.44 and 0.56, the highest between
    // 2.24 and 2.36.
    const float step = 0.02f * Bar().speed;
    // Both start outside the range the light can reach, so the first sample replaces them.
    float lowest = 10, highest = 0;
    for (int i = 0; i < 120; ++i) {
        Step();
        EXPECT_NEAR(Blue().range + Red().range, 2.8f, 1e-3f);
        lowest = std::min(lowest, Blue().range);
        highest = std::max(highest, Blue().range);
    }
    EXPECT_LT(lowest, 0.5f + step);
    EXPECT_GT(lowest, 0.5f - step - 1e-3f);
    EXPECT_GT(highest, 2.3f - step);
    EXPECT_LT(highest, 2.3f + step + 1e-3f);

    // Switching off in mid-sweep drops both lights to zero and stops the siren, wherever the sweep
    // happens to be.
    Bar().LightActive();
    EXPECT_FLOAT_EQ(Blue().range, 0.0f);
    EXPECT_FLOAT_EQ(Red().range, 0.0f);
    EXPECT_FALSE(Siren().IsPlaying());
}

// ---------------------------------------------------------------- town orders

TEST_F(EventManagerTest, TownOrdersTenSecondsIntoTheGame) {
    // Town brings its own Message, aimed at the same banner that the one on /Events uses.
    LoadMission(R"({"name": "Town", "components": [{"type": "TownText"},
                      {"type": "Message", "messageObj": {"ref": "/Hud/Banner"}}]})");
    // The theme plays on the /Audio object's own source, not on the Effects child that plays the
    // rifle sound.
    AudioSource& theme = *Obj("/Audio")->GetComponent<AudioSource>();
    StepSeconds(9.9);
    EXPECT_FALSE(Bar().isWork);
    EXPECT_FALSE(BannerShown());
    EXPECT_FALSE(theme.IsPlaying());

    // The load frame, 9.9 and 0.15 seconds make about 10.07, so the start at ten seconds falls
    // within this wait. The 6.0 second waits that follow keep the same small lead over each new
    // order.
    StepSeconds(0.15);
    EXPECT_TRUE(Bar().isWork);
    EXPECT_TRUE(theme.IsPlaying());
    EXPECT_EQ(theme.Clip().Name(), "town");
    EXPECT_EQ(BannerText(), "Report to the nearest police posts.");
    StepSeconds(6.0);
    EXPECT_EQ(BannerText(), "You need to come to the port and check the security.");
    EXPECT_TRUE(BannerShown());
    StepSeconds(6.0);
    EXPECT_EQ(BannerText(), "Be on the alert.");
    // TownText removes itself after the last order; the extra frame lets that removal finish
    // before the lookup.
    Step();
    EXPECT_EQ(Obj("/Town")->GetComponent<TownText>(), nullptr);
    // Each order replaced the one before; the last one goes after its own six seconds.
    StepSeconds(5.8);
    EXPECT_TRUE(BannerShown());
    StepSeconds(0.3);
    EXPECT_FALSE(BannerShown());
    // The end of the orders hides the banner but does not switch the light bar off.
    EXPECT_TRUE(Bar().isWork);
}

}  // namespace
}  // namespace hp::test
