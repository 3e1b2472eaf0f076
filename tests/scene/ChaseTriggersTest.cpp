// The car chase from the chased car's arrival to the dialogue with its driver: the chase-end
// volume, the brake zone it leaves at the car, the talk volume and the two-page dialogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Events/Event_Hit.h"
#include "Events/Event_Speak.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Ui.h"
#include "platform/Vehicles.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// What every chase scene holds: the banner, the music, the talk volume with its dialogue, the
// brake zone template, the police car and the player on foot far from the route.
constexpr const char* kChaseCommon = R"(
    {"name": "Ground", "position": [0, -0.5, 0], "scale": [400, 1, 600], "components": [{"type": "BoxCollider"}]},
    {"name": "Events", "components": [{"type": "EventManager"}, {"type": "Message", "messageObj": {"ref": "/Hud/Banner"}}]},
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
        {"name": "Banner", "active": false, "components": [{"type": "Text"}]},
        {"name": "Dialogue", "active": false, "components": [
            {"type": "RectTransform", "size": [600, 300]}, {"type": "Image"},
            {"type": "DialogeManager", "carPanel": {"ref": "CarPage"}, "playerPanel": {"ref": "PlayerPage"}}],
         "children": [{"name": "CarPage", "active": false, "components": [{"type": "Animation", "PlayAutomatically": false,
                                                                            "Clips": [{"Name": "Open", "Length": 0.5}]}]},
                      {"name": "PlayerPage", "active": false, "components": [{"type": "Animation", "PlayAutomatically": false,
                                                                               "Clips": [{"Name": "Open", "Length": 0.5}]}]}]}]},
    {"name": "Audio", "components": [{"type": "AudioSource", "playOnAwake": false},
        {"type": "AudioManager", "townTheme": {"tone": 220, "length": 60, "name": "town"}}]},
    {"name": "BrakeZone", "active": false, "scale": [30, 4, 30],
     "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "BrakeZone"}]},
    {"name": "Talk", "active": false, "position": [10, 1, 72], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
        {"type": "Event_Speak", "talkPanel": {"ref": "/Hud/Dialogue"}, "MOTO_CAR": {"ref": "/PoliceCar"}}]},
    {"prefab": "PoliceCar", "name": "PoliceCar", "position": [-30, 0.3, 0]},
    {"name": "Player", "tag": "Player", "position": [-60, 1, 0], "components": [
        {"type": "BoxCollider", "size": [0.6, 1.8, 0.6]}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]})";

// The chased car drives up the z axis through the arrival volume at 30 and the chase end at 70.
constexpr const char* kChase = R"(
    {"name": "Route", "children": [{"name": "W0", "position": [0, 0, 40]}, {"name": "W1", "position": [0, 0, 400]}]},
    {"prefab": "ChasedCar", "name": "Chased", "position": [0, 0.3, 0],
     "components": [{"type": "CarController"}, {"type": "CarAI", "route": {"ref": "/Route"}, "loop": false}]},
    {"name": "Arrival", "position": [0, 1, 30], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [12, 4, 2]}, {"type": "NewCar"}]},
    {"name": "ChaseEnd", "position": [0, 1, 70], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [12, 4, 2]},
        {"type": "Event_Hit", "EventSpeak": {"ref": "/Talk"}, "rbCarAI": {"ref": "/Chased"},
         "brakeZone": {"ref": "/BrakeZone"}}]})";

// A stand-in for the chased car whose two colliders reach the volume in the same physics step,
// and a player car body beside it.
constexpr const char* kTwoColliders = R"(
    {"name": "Chased", "position": [0, 1, -40], "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false}],
     "children": [{"name": "Front", "tag": "CarAI", "position": [0, 0, 1], "components": [{"type": "BoxCollider"}]},
                  {"name": "Back", "tag": "CarAI", "position": [0, 0, -1], "components": [{"type": "BoxCollider"}]}]},
    {"name": "Other", "tag": "Car", "position": [20, 1, -40], "components": [
        {"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]},
    {"name": "ChaseEnd", "position": [0, 1, 70], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [12, 4, 6]},
        {"type": "Event_Hit", "EventSpeak": {"ref": "/Talk"}, "rbCarAI": {"ref": "/Chased"},
         "brakeZone": {"ref": "/BrakeZone"}}]})";

class ChaseTriggersTest : public SceneFixture {
protected:
    void LoadWith(const std::string& objects) {
        Load(std::string(R"({"objects": [)") + kChaseCommon + "," + objects + "]}");
        Step();
    }
    // Steps until `done` holds, at most `seconds`; false when it never did.
    template <class F>
    bool StepUntil(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    std::string BannerText() const { return Obj("/Hud/Banner")->GetComponent<Text>()->GetText(); }
    AudioSource& Theme() { return *Obj("/Audio")->GetComponent<AudioSource>(); }
    CarEnterExit& PoliceCar() { return *Obj("/PoliceCar")->GetComponent<CarEnterExit>(); }
    // The active copies of the brake zone template.
    std::vector<SceneObject*> BrakeZones() const {
        std::vector<SceneObject*> out;
        for (SceneObject* r : Scene::Roots()) {
            std::vector<Collider*> all;
            r->GetComponentsInChildren(all);
            for (Collider* c : all)
                if (c->GetComponent<BrakeZone>()) out.push_back(c->Object());
        }
        return out;
    }
    int Count(const std::string& event) const {
        int n = 0;
        for (auto& e : AnalyticsEvents()) n += e == event;
        return n;
    }
    void Click() { UI::ClickObject(*Obj("/Hud/Dialogue"), {0, 0}); }
};

TEST_F(ChaseTriggersTest, ChaseFromArrivalToTheDialogueWithTheDriver) {
    LoadWith(kChase);
    ASSERT_FALSE(Theme().IsPlaying());

    // The chased car joins the route: banner and theme, once.
    ASSERT_TRUE(StepUntil([&] { return Obj("/Arrival") == nullptr; }, 10.0));
    EXPECT_EQ(BannerText(), "Catch up and stop this car!");
    EXPECT_TRUE(Theme().IsPlaying());

    // It touches the chase end: the brake zone is left at the car and the talk volume wakes.
    auto* chaseEnd = Obj("/ChaseEnd");
    ASSERT_TRUE(StepUntil([&] { return chaseEnd->GetComponent<Event_Hit>() == nullptr; }, 10.0));
    SceneObject* car = Obj("/Chased");
    ASSERT_EQ(BrakeZones().size(), 1u);
    SceneObject* zone = BrakeZones()[0];
    EXPECT_EQ(zone->Parent(), chaseEnd);
    EXPECT_LT(Vec3::Distance(zone->Position(), car->Position()), 1.0f);
    ASSERT_TRUE(Obj("/Talk")->ActiveSelf());
    auto& talk = *Obj("/Talk")->GetComponent<Event_Speak>();
    EXPECT_TRUE(talk.isEvent);
    EXPECT_EQ(Count("hit_car"), 1);
    EXPECT_EQ(Count("stop_car"), 1);

    // The brake zone stops the car and the theme fades out, still playing.
    StepSeconds(3.0);
    EXPECT_LT(car->GetComponent<CarController>()->Speed(), 0.5f);
    EXPECT_TRUE(zone->GetComponent<Collider>()->GetBounds().Contains(car->Position()));
    EXPECT_FLOAT_EQ(Theme().Volume(), 0.0f);
    EXPECT_TRUE(Theme().IsPlaying());

    // Still in the police car, the player is not met at the talk volume; after five seconds
    // without arrival comes the reminder, once.
    SceneObject* player = Obj("/Player");
    PoliceCar().GetIn(*player);
    talk.OnTriggerStay(*player->GetComponent<Collider>());
    EXPECT_FALSE(talk.inTrig);
    StepSeconds(1.8);
    EXPECT_NE(BannerText(), "Talk to the driver.");
    StepSeconds(0.3);
    EXPECT_EQ(BannerText(), "Talk to the driver.");
    EXPECT_TRUE(talk.isMes);

    // On foot at the car: the dialogue opens on the driver's page.
    PoliceCar().GetOut();
    player->SetPosition(Obj("/Talk")->Position());
    Step(3);
    EXPECT_EQ(Obj("/Talk")->GetComponent<Event_Speak>(), nullptr);
    ASSERT_TRUE(Obj("/Hud/Dialogue")->ActiveSelf());
    EXPECT_TRUE(Obj("/Hud/Dialogue/CarPage")->ActiveSelf());
    EXPECT_TRUE(Obj("/Hud/Dialogue/CarPage")->GetComponent<Animation>()->IsPlaying("Open"));
    EXPECT_EQ(Count("in_dialogue"), 1);

    // Two clicks in the page's first second are counted and turn nothing.
    Click();
    Step();
    Click();
    EXPECT_TRUE(Obj("/Hud/Dialogue/CarPage")->ActiveSelf());
    EXPECT_FALSE(Obj("/Hud/Dialogue/PlayerPage")->ActiveSelf());
    StepSeconds(1.0);
    Click();
    EXPECT_FALSE(Obj("/Hud/Dialogue/CarPage")->ActiveSelf());
    EXPECT_TRUE(Obj("/Hud/Dialogue/PlayerPage")->ActiveSelf());
    EXPECT_TRUE(Obj("/Hud/Dialogue/PlayerPage")->GetComponent<Animation>()->IsPlaying("Open"));
    Click();  // too soon on the new page
    Step();
    ASSERT_NE(Obj("/Hud/Dialogue"), nullptr);
    StepSeconds(1.0);
    Click();
    Step();
    EXPECT_EQ(Obj("/Hud/Dialogue"), nullptr);
    EXPECT_EQ(BannerText(), "Go to the port and deal with the situation!");
    EXPECT_TRUE(Theme().IsPlaying());
    EXPECT_GT(Theme().Volume(), 0.0f);

    EXPECT_EQ(AnalyticsEvents(),
              (std::vector<std::string>{"hit_car", "stop_car", "get_in_car", "get_out_car", "in_dialogue",
                                        "dialogue_click", "dialogue_click", "dialogue_click",
                                        "dialogue_click", "dialogue_click"}));
}

TEST_F(ChaseTriggersTest, TwoCollidersOfTheChasedCarEnteringInOneStepStillEndTheChase) {
    LoadWith(kTwoColliders);
    // A player's car in the volume is no chased car.
    Obj("/Other")->SetPosition({3, 1, 70});
    Step(5);
    ASSERT_NE(Obj("/ChaseEnd")->GetComponent<Event_Hit>(), nullptr);
    EXPECT_EQ(Count("hit_car"), 0);

    Obj("/Chased")->SetPosition({0, 1, 70});
    Step();
    Step();
    EXPECT_EQ(Count("hit_car"), 2);
    EXPECT_EQ(Count("stop_car"), 1);
    EXPECT_EQ(Obj("/ChaseEnd")->GetComponent<Event_Hit>(), nullptr);
    EXPECT_EQ(BrakeZones().size(), 1u);
    EXPECT_TRUE(Obj("/Talk")->ActiveSelf());
}

TEST_F(ChaseTriggersTest, SlowStayEndsTheChaseAfterTwoSecondsInside) {
    struct Case {
        const char* name;
        const char* body;  // what stays inside
        float speed;       // of the chased car
        bool ends;
    };
    for (Case c : {Case{"parked at 4", "/Chased/Front", 4.0f, true},
                   Case{"rolling at 5", "/Chased/Front", 5.0f, false},
                   Case{"a player's car", "/Other", 4.0f, false}}) {
        SCOPED_TRACE(c.name);
        ClearTrace();
        LoadWith(kTwoColliders);
        auto* body = Obj("/Chased")->GetComponent<Rigidbody>();
        body->SetKinematic(false);
        body->SetUseGravity(false);
        body->SetVelocity({c.speed, 0, 0});
        auto& hit = *Obj("/ChaseEnd")->GetComponent<Event_Hit>();
        Collider& staying = *Obj(c.body)->GetComponent<Collider>();
        // 1.9 seconds of physics steps inside: not yet.
        for (int i = 0; i < 95; ++i) hit.OnTriggerStay(staying);
        Step();
        ASSERT_NE(Obj("/ChaseEnd")->GetComponent<Event_Hit>(), nullptr);
        // Past 2 seconds.
        for (int i = 0; i < 10; ++i) hit.OnTriggerStay(staying);
        Step();
        EXPECT_EQ(Obj("/ChaseEnd")->GetComponent<Event_Hit>() == nullptr, c.ends);
        EXPECT_EQ(Count("stop_car"), c.ends ? 1 : 0);
        EXPECT_EQ(Count("hit_car"), 0);
    }
}

// At 10 frames a second each frame holds five physics steps, so the talk volume hears the player
// stay several times before its removal takes effect.
class ChaseTriggersAt10FpsTest : public ChaseTriggersTest {
protected:
    ChaseTriggersAt10FpsTest() { _options.fps = 10; }
};

TEST_F(ChaseTriggersAt10FpsTest, DialogueOpensOnceWhenThePlayerStaysSeveralTimesInOneFrame) {
    LoadWith(kTwoColliders);
    Obj("/Talk")->SetActive(true);
    Obj("/Player")->SetPosition(Obj("/Talk")->Position());
    Step(4);
    EXPECT_EQ(Obj("/Talk")->GetComponent<Event_Speak>(), nullptr);
    EXPECT_TRUE(Obj("/Hud/Dialogue")->ActiveSelf());
    EXPECT_EQ(Count("in_dialogue"), 1);
}

}  // namespace
}  // namespace hp::test
