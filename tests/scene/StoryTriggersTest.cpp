// Story triggers along the route: what each one reacts to, what it does, and whether it stays armed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Events/CarHit.h"
#include "Events/CheckDistance.h"
#include "Events/EventManager.h"
#include "Events/Event_Crash.h"
#include "Events/Event_Fall.h"
#include "Events/Event_Light.h"
#include "Events/Event_Rifle.h"
#include "Events/Event_Speak.h"
#include "Events/Finish.h"
#include "Events/GateTrigger.h"
#include "Events/HaveRifle.h"
#include "Events/InteractiveCrate.h"
#include "Events/Lights.h"
#include "Events/NewCar.h"
#include "Events/TargetCross.h"
#include "platform/Audio.h"
#include "platform/CharacterHealth.h"
#include "platform/Physics.h"
#include "platform/PrefStore.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "platform/Vehicles.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Bodies that walk or drive into the volumes: the player's collider sits on a child of the
// player's root, a car's tagged body two levels under its root.
constexpr const char* kBodies = R"(
    {"name": "Player", "tag": "Player", "position": [10, 0, 0], "components": [{"type": "BoxCollider"}]},
    {"name": "PoliceCar", "children": [{"name": "Chassis", "children": [
        {"name": "Body", "tag": "Car", "components": [{"type": "BoxCollider"}]}]}]},
    {"name": "Chased", "tag": "CarAI", "components": [{"type": "BoxCollider"}]},
    {"name": "Gunman", "tag": "Enemy", "components": [{"type": "BoxCollider"}]})";

// Scenes here are kBodies plus the objects a test adds. Most tests call a script's trigger
// handlers directly with one of these colliders, which picks the tag the script sees without
// moving anything. The accessors look the object up on each call, so they stay right after a test
// loads a second scene.
class StoryTriggersTest : public SceneFixture {
protected:
    // A comma always follows kBodies, so `objects` must not be empty. One frame runs before the
    // test touches the scene.
    void LoadWith(const std::string& objects) {
        Load(std::string(R"({"objects": [)") + kBodies + "," + objects + "]}");
        Step();
    }
    // The path must name an object with a collider; the result is dereferenced unchecked.
    Collider& Body(std::string_view path) { return *Obj(path)->GetComponent<Collider>(); }
    Collider& Player() { return Body("/Player"); }
    Collider& Car() { return Body("/PoliceCar/Chassis/Body"); }
    Collider& Chased() { return Body("/Chased"); }
    Collider& Gunman() { return Body("/Gunman"); }
};

TEST_F(StoryTriggersTest, CameraTargetShowsWhileThePlayerIsInside) {
    LoadWith(R"({"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true},
                    {"type": "CheckDistance", "cameraTarget": {"ref": "/Target"}}]},
                {"name": "Target", "active": false})");
    // No distance is measured here: the target follows enter and exit, and only for the player's
    // collider.
    auto& zone = *Obj("/Zone")->GetComponent<CheckDistance>();
    auto* target = Obj("/Target");
    zone.OnTriggerEnter(Car());
    EXPECT_FALSE(target->ActiveSelf());
    zone.OnTriggerEnter(Player());
    EXPECT_TRUE(target->ActiveSelf());
    // Someone else leaving must not hide a target that the player, still inside, has switched on.
    zone.OnTriggerExit(Gunman());
    EXPECT_TRUE(target->ActiveSelf());
    zone.OnTriggerExit(Player());
    EXPECT_FALSE(target->ActiveSelf());
    zone.OnTriggerEnter(Player());  // stays armed
    EXPECT_TRUE(target->ActiveSelf());
}

TEST_F(StoryTriggersTest, TargetCrossKeepsFacingThePlayer) {
    LoadWith(R"({"name": "Cross", "position": [0, 0, 0], "components": [{"type": "TargetCross"}]})");
    auto* cross = Obj("/Cross");
    // The scene text leaves `player` unset, so the script has found the player by itself.
    EXPECT_EQ(cross->GetComponent<TargetCross>()->player.Get(), Obj("/Player"));
    // From the origin to the player at (10, 0, 0) the direction is (1, 0, 0).
    Vec3 f = cross->Forward();
    EXPECT_NEAR(f.x, 1.0f, 1e-4f);
    EXPECT_NEAR(f.z, 0.0f, 1e-4f);
    Obj("/Player")->SetPosition({0, 0, -5});
    // The turn is made during a frame, so the new direction is read only after a step: from the
    // origin to (0, 0, -5) it is (0, 0, -1).
    Step();
    f = cross->Forward();
    EXPECT_NEAR(f.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.z, -1.0f, 1e-4f);
}

TEST_F(StoryTriggersTest, CarsFreeGatesAndCratesOthersDoNot) {
    LoadWith(R"({"name": "GateZone", "components": [{"type": "BoxCollider", "isTrigger": true},
                    {"type": "GateTrigger", "gate": [{"ref": "/Gate/Left"}, {"ref": "/Gate/Right"}]}]},
                {"name": "Gate", "children": [
                    {"name": "Left", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true}]},
                    {"name": "Right", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true}]}]},
                {"name": "Crate", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true},
                    {"type": "InteractiveCrate"}]})");
    auto& gate = *Obj("/GateZone")->GetComponent<GateTrigger>();
    auto& crate = *Obj("/Crate")->GetComponent<InteractiveCrate>();
    // Kinematic bodies are held in place; once this turns false, physics may move them.
    auto kinematic = [&](std::string_view path) {
        return Obj(path)->GetComponent<Rigidbody>()->IsKinematic();
    };
    // The chased car is tagged CarAI rather than Car, so it belongs with those that free nothing.
    for (Collider* other : {&Player(), &Chased(), &Gunman()}) {
        gate.OnTriggerEnter(*other);
        crate.OnTriggerEnter(*other);
    }
    EXPECT_TRUE(kinematic("/Gate/Left"));
    EXPECT_TRUE(kinematic("/Gate/Right"));
    EXPECT_TRUE(kinematic("/Crate"));
    gate.OnTriggerEnter(Car());
    crate.OnTriggerEnter(Car());
    EXPECT_FALSE(kinematic("/Gate/Left"));
    EXPECT_FALSE(kinematic("/Gate/Right"));
    EXPECT_FALSE(kinematic("/Crate"));
    // Both stay armed; a second car changes nothing more.
    gate.OnTriggerEnter(Car());
    crate.OnTriggerEnter(Car());
    Step();
    // A frame has passed since the last enter, so a script that removed itself on use would be
    // gone by now.
    EXPECT_NE(Obj("/GateZone")->GetComponent<GateTrigger>(), nullptr);
    EXPECT_NE(Obj("/Crate")->GetComponent<InteractiveCrate>(), nullptr);
}

TEST_F(StoryTriggersTest, RifleReminderShowsOnlyWithoutTheRifleAndOnce) {
    struct Case {
        int rifle;
        bool shown;
    };
    // With the rifle owned the dialog stays hidden, yet the reminder is used up in both cases.
    for (Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE("Rifle " + std::to_string(c.rifle));
        // Written before the load, so the value is in place whether the script reads it at its
        // start or on entry. Setting it in each pass also replaces what the pass before stored.
        PrefStore::SetInt("Rifle", c.rifle);
        LoadWith(R"({"name": "Reminder", "components": [{"type": "BoxCollider", "isTrigger": true},
                        {"type": "HaveRifle", "dialog": {"ref": "/Dialog"}}]},
                    {"name": "Dialog", "active": false})");
        auto& reminder = *Obj("/Reminder")->GetComponent<HaveRifle>();
        reminder.OnTriggerEnter(Car());
        Step();
        // `reminder` refers into this object and is used again below, so the test has to stop here
        // if the car has used it up.
        ASSERT_NE(Obj("/Reminder"), nullptr);
        EXPECT_FALSE(Obj("/Dialog")->ActiveSelf());
        reminder.OnTriggerEnter(Player());
        Step();
        EXPECT_EQ(Obj("/Dialog")->ActiveSelf(), c.shown);
        EXPECT_EQ(Obj("/Reminder"), nullptr);
    }
}

// The chased car's arrival, the rifle pick-up and the talk volume, each away from the bodies;
// the event manager's banner and button, the theme, and the police car the talk waits for.
constexpr const char* kTagged = R"(
    {"name": "Events", "components": [{"type": "EventManager", "eventButton": {"ref": "/Button"}},
                                      {"type": "Message", "messageObj": {"ref": "/Banner"}}]},
    {"name": "Banner", "active": false, "components": [{"type": "Text"}]},
    {"name": "Button", "active": false},
    {"name": "Audio", "components": [{"type": "AudioSource", "playOnAwake": false},
        {"type": "AudioManager", "townTheme": {"tone": 220, "length": 30, "name": "town"}}]},
    {"name": "Arrival", "position": [100, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "NewCar"}]},
    {"name": "Event_Rifle", "position": [200, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Event_Rifle"}]},
    {"name": "Talk", "position": [300, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true},
        {"type": "Event_Speak", "talkPanel": {"ref": "/Panel"}, "MOTO_CAR": {"ref": "/Cruiser"}}]},
    {"name": "Panel", "active": false},
    {"name": "Cruiser", "position": [400, 0, 0], "components": [{"type": "CarEnterExit"}]})";

// The volumes stand at x 100, 200 and 300 while the bodies stay at 0 and 10, so physics sets off
// none of them and only the calls made here count. The first half offers each script the wrong
// bodies and expects no effect; the second offers the right ones.
TEST_F(StoryTriggersTest, ArrivalRifleAndTalkVolumesReactOnlyToTheirOwnTag) {
    LoadWith(kTagged);
    auto banner = [&] { return Obj("/Banner")->ActiveSelf(); };
    auto& arrival = *Obj("/Arrival")->GetComponent<NewCar>();
    auto& rifle = *Obj("/Event_Rifle")->GetComponent<Event_Rifle>();
    auto& talk = *Obj("/Talk")->GetComponent<Event_Speak>();
    // The arrival waits for the chased car, the other two for the player, so each is given the
    // three tags it must ignore.
    for (Collider* other : {&Player(), &Car(), &Gunman()}) arrival.OnTriggerEnter(*other);
    for (Collider* other : {&Car(), &Chased(), &Gunman()}) {
        rifle.OnTriggerEnter(*other);
        talk.OnTriggerStay(*other);
    }
    Step();
    // The references taken above point into these objects, so the test stops here if either has
    // removed itself.
    ASSERT_NE(Obj("/Arrival"), nullptr);
    ASSERT_NE(Obj("/Talk")->GetComponent<Event_Speak>(), nullptr);
    EXPECT_FALSE(banner());
    EXPECT_FALSE(Obj("/Button")->ActiveSelf());
    EXPECT_EQ(EventManager::instance->currentEvent, "");
    EXPECT_FALSE(Obj("/Panel")->ActiveSelf());
    EXPECT_TRUE(AnalyticsEvents().empty());

    arrival.OnTriggerEnter(Chased());
    EXPECT_EQ(Obj("/Banner")->GetComponent<Text>()->GetText(), "Catch up and stop this car!");
    EXPECT_TRUE(Obj("/Audio")->GetComponent<AudioSource>()->IsPlaying());
    // Entering does two things: it shows the button and stores the name of the event the button
    // stands for.
    rifle.OnTriggerEnter(Player());
    EXPECT_TRUE(Obj("/Button")->ActiveSelf());
    EXPECT_EQ(EventManager::instance->currentEvent, "Event_Rifle");
    // A car leaving must not take the button away from a player still inside.
    rifle.OnTriggerExit(Car());
    EXPECT_TRUE(Obj("/Button")->ActiveSelf());
    rifle.OnTriggerExit(Player());
    EXPECT_FALSE(Obj("/Button")->ActiveSelf());
    // The talk opens from the stay call, not from entering.
    talk.OnTriggerStay(Player());
    EXPECT_TRUE(Obj("/Panel")->ActiveSelf());
    Step();
    EXPECT_EQ(Obj("/Arrival"), nullptr);
    // The arrival has gone by now but adds nothing to analytics; only the rifle and the talk do.
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"find_rifle", "in_dialogue"}));
}

// The same volumes with the bodies carried into them: what reaches each script is what the physics
// delivers (whose body, which object of it, enter, stay and exit), not a call made by hand.
TEST_F(StoryTriggersTest, VolumesReactToTheBodiesThePhysicsFindsInThem) {
    LoadWith(kTagged);
    // SetPosition only places the object; the two frames after it give physics time to find the
    // overlap and deliver the calls. Bodies stay where they were put, so later moves meet them
    // there.
    auto moveTo = [&](std::string_view path, Vec3 at) {
        Obj(path)->SetPosition(at);
        Step(2);
    };
    // Others in the rifle's and the talk's volumes: nothing.
    moveTo("/PoliceCar", {200, 0, 0});
    moveTo("/Gunman", {300, 0, 0});
    moveTo("/Chased", {200, 0, 0});
    EXPECT_FALSE(Obj("/Button")->ActiveSelf());
    EXPECT_FALSE(Obj("/Panel")->ActiveSelf());
    EXPECT_TRUE(AnalyticsEvents().empty());

    // The player walks in and out of the rifle's volume, with a car still standing in it.
    moveTo("/Player", {200, 0, 0});
    EXPECT_TRUE(Obj("/Button")->ActiveSelf());
    EXPECT_EQ(EventManager::instance->currentEvent, "Event_Rifle");
    moveTo("/Player", {10, 0, 0});
    // Both cars are still in the volume, so the button follows the player's own exit and not
    // whether the volume is empty.
    EXPECT_FALSE(Obj("/Button")->ActiveSelf());

    // The chased car reaches its arrival volume (the player there first changes nothing).
    moveTo("/Player", {100, 0, 0});
    // The player stands in the volume at this point, and the arrival must still be waiting for the
    // chased car.
    ASSERT_NE(Obj("/Arrival"), nullptr);
    EXPECT_FALSE(Obj("/Banner")->ActiveSelf());
    moveTo("/Chased", {100, 0, 0});
    EXPECT_EQ(Obj("/Arrival"), nullptr);
    EXPECT_EQ(Obj("/Banner")->GetComponent<Text>()->GetText(), "Catch up and stop this car!");

    // Standing in the talk volume opens the talk.
    moveTo("/Player", {300, 0, 0});
    EXPECT_TRUE(Obj("/Panel")->ActiveSelf());
    // One entry into each volume gives one event each, even though the player stays in the talk
    // volume for more than one frame.
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"find_rifle", "in_dialogue"}));
}

TEST_F(StoryTriggersTest, TalkReminderCountsOnlyFromTheEndOfTheChase) {
    LoadWith(kTagged);
    auto& talk = *Obj("/Talk")->GetComponent<Event_Speak>();
    auto text = [&] { return Obj("/Banner")->GetComponent<Text>()->GetText(); };
    // Longer than the reminder needs, but with isEvent false the counter must not move.
    StepSeconds(6.0);
    EXPECT_FLOAT_EQ(talk.counter, 0.0f);
    EXPECT_NE(text(), "Talk to the driver.");
    // Counting starts here: at 4.8 s the text is not shown yet, at 4.8 + 0.3 = 5.1 s it is.
    talk.isEvent = true;
    StepSeconds(4.8);
    EXPECT_NE(text(), "Talk to the driver.");
    StepSeconds(0.3);
    EXPECT_EQ(text(), "Talk to the driver.");
    EXPECT_TRUE(talk.isMes);
}

// ---------------------------------------------------------------- driving

// The player on foot beside the police car (a body on its root, the tagged collider two levels
// below), and an enemy down the road; all apart, so only the tests bring them together.
constexpr const char* kDriving = R"(
    {"name": "Hero", "tag": "Player", "position": [10, 0, 0], "components": [{"type": "BoxCollider"},
        {"type": "CharacterHealth", "Health": 150, "MaxHealth": 150, "DontChangeInitHealth": true}]},
    {"name": "Cruiser", "position": [-40, 0, 0], "components": [
        {"type": "Rigidbody", "useGravity": false},
        {"type": "CarEnterExit", "exitPoint": {"ref": "Exit"}},
        {"type": "Event_Light"},
        {"type": "CarHit", "crash": [{"tone": 300, "length": 1, "name": "crash1"}, {"tone": 350, "length": 1, "name": "crash2"}]}],
     "children": [{"name": "Body", "children": [
                      {"name": "Chassis", "tag": "Car", "components": [{"type": "BoxCollider", "size": [2, 1, 4]}]}]},
                  {"name": "Exit", "position": [-2, 0, 0]}]},
    {"name": "Gunman", "tag": "Enemy", "position": [0, 0, 40], "components": [{"type": "BoxCollider"},
        {"type": "CharacterHealth", "Health": 150, "MaxHealth": 150, "DontChangeInitHealth": true}]},
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
        {"name": "Banner", "active": false, "components": [{"type": "Text"}]}]},
    {"name": "LightBar", "position": [-40, 2, 0], "children": [
        {"name": "Blue", "components": [{"type": "Light"}]}, {"name": "Red", "components": [{"type": "Light"}]},
        {"name": "Siren", "components": [{"type": "AudioSource", "playOnAwake": false, "loop": true,
                                          "clip": {"tone": 660, "length": 2, "name": "siren"}}]}],
     "components": [{"type": "Lights", "blue": {"ref": "Blue"}, "red": {"ref": "Red"}, "speed": 3,
                     "source": {"ref": "Siren"}}]})";

// Built on kDriving: the tests seat the player through the car's own GetIn, set the car's speed on
// its root body, and hand the trigger scripts the tagged chassis collider two levels below it.
class DrivingTriggersTest : public SceneFixture {
protected:
    // Unlike the loader above, this one takes an empty string, since the comma is added only when
    // objects follow.
    void LoadWith(const std::string& objects) {
        Load(std::string(R"({"objects": [)") + kDriving + (objects.empty() ? "" : ",") + objects + "]}");
        Step();
    }
    // Found by name: in the car it hangs below the car.
    SceneObject& Hero() { return *Scene::Find("Hero"); }
    CharacterHealth& HeroHealth() { return *Hero().GetComponent<CharacterHealth>(); }
    // The seat script and the rigid body sit on the car's root, while the tagged collider sits on
    // Chassis; a script handed the collider has to get from there to the root.
    CarEnterExit& Door() { return *Obj("/Cruiser")->GetComponent<CarEnterExit>(); }
    Rigidbody& CarBody() { return *Obj("/Cruiser")->GetComponent<Rigidbody>(); }
    Collider& Chassis() { return *Obj("/Cruiser/Body/Chassis")->GetComponent<Collider>(); }
    Collider& Gunman() { return *Obj("/Gunman")->GetComponent<Collider>(); }
    Lights& Bar() { return *Obj("/LightBar")->GetComponent<Lights>(); }
    // Active children of `parent` with the name (the shown copies of a hidden template).
    std::vector<SceneObject*> Copies(std::string_view parent, std::string_view name) const {
        // Only active children count, so a hidden template of the same name is left out.
        std::vector<SceneObject*> out;
        for (SceneObject* c : Obj(parent)->Children())
            if (c->Name() == name && c->ActiveSelf()) out.push_back(c);
        return out;
    }
    int Count(const std::string& event) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (auto& e : AnalyticsEvents()) n += e == event;
        return n;
    }
};

TEST_F(DrivingTriggersTest, CrashWallThrowsThePlayerOutAboveTenAndStaysArmed) {
    LoadWith(R"({"name": "Walls", "children": [{"name": "Wall", "position": [0, 0, 60], "components": [
                    {"type": "BoxCollider", "isTrigger": true}, {"type": "Event_Crash", "explosion": {"ref": "/Explosion"}}]}]},
                {"name": "Explosion", "active": false})");
    auto& wall = *Obj("/Walls/Wall")->GetComponent<Event_Crash>();
    // The wall acts only on a car with the player in it, so each crash needs a GetIn first.
    // Getting in records an event of its own, and clearing the trace keeps it out of the lists
    // checked below.
    Door().GetIn(Hero());
    ClearTrace();

    // Exactly 10: a bump.
    CarBody().SetVelocity({0, 0, 10});
    // The limit is strict: exactly 10 leaves the player seated, unhurt and unrecorded.
    wall.OnTriggerEnter(Chassis());
    EXPECT_TRUE(Door().isPlayerIn);
    EXPECT_FLOAT_EQ(HeroHealth().Health, 150.0f);
    EXPECT_TRUE(Copies("/Walls", "Explosion").empty());
    EXPECT_TRUE(AnalyticsEvents().empty());

    // Only a car's body counts.
    CarBody().SetVelocity({0, 0, 15});
    // 15 is over the limit, so nothing but the enemy's tag holds the crash back here.
    wall.OnTriggerEnter(Gunman());
    EXPECT_TRUE(Door().isPlayerIn);

    // Both flags are set first, so finding them false afterwards shows that the crash cleared
    // them. The player also comes out although exitBlocked was set.
    Door().exitAllowed = Door().exitBlocked = true;
    wall.OnTriggerEnter(Chassis());
    EXPECT_FALSE(Door().isPlayerIn);
    EXPECT_FALSE(Door().exitAllowed);
    EXPECT_FALSE(Door().exitBlocked);
    // Being thrown out undoes the seating: the player no longer hangs below the car and stands at
    // its exit point.
    EXPECT_EQ(Hero().Parent(), nullptr);
    EXPECT_LT(Vec3::Distance(Hero().Position(), Obj("/Cruiser/Exit")->Position()), 1e-3f);
    // The crash costs 100: 150 - 100 = 50.
    EXPECT_FLOAT_EQ(HeroHealth().Health, 50.0f);
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"get_out_car", "crash_wall"}));
    // Stops the car, which would otherwise keep moving through the two seconds stepped below.
    CarBody().SetVelocity({0, 0, 0});
    auto copies = Copies("/Walls", "Explosion");
    // The copy is made beside the wall, under the same parent, and at the wall's position. The
    // size is asserted because the next line reads copies[0].
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_LT(Vec3::Distance(copies[0]->Position(), Obj("/Walls/Wall")->Position()), 1e-3f);
    // The copy is still there at 1.9 s and gone by 1.9 + 0.2 = 2.1 s, so it lives about two
    // seconds.
    StepSeconds(1.9);
    EXPECT_EQ(Copies("/Walls", "Explosion").size(), 1u);
    StepSeconds(0.2);
    EXPECT_TRUE(Copies("/Walls", "Explosion").empty());

    // Still armed.
    ASSERT_NE(Obj("/Walls/Wall")->GetComponent<Event_Crash>(), nullptr);
    Door().GetIn(Hero());
    CarBody().SetVelocity({0, 0, 15});
    wall.OnTriggerEnter(Chassis());
    EXPECT_FALSE(Door().isPlayerIn);
    // The trace was not cleared between the crashes, so both are counted.
    EXPECT_EQ(Count("crash_wall"), 2);
}

TEST_F(DrivingTriggersTest, RunningAnEnemyDownCountsOnlyWithThePlayerAtTheWheel) {
    LoadWith("");
    auto& hit = *Obj("/Cruiser")->GetComponent<CarHit>();
    auto& health = *Obj("/Gunman")->GetComponent<CharacterHealth>();
    // The same collider is passed again below with the player seated, so the seat alone makes the
    // difference.
    hit.OnTriggerEnter(Gunman());  // nobody drives
    EXPECT_FLOAT_EQ(health.Health, 150.0f);
    Door().GetIn(Hero());
    ClearTrace();
    // The car's own body is no enemy, even with the player driving.
    hit.OnTriggerEnter(Chassis());
    EXPECT_TRUE(AnalyticsEvents().empty());

    hit.OnTriggerEnter(Gunman());
    // Being run over costs 100: 150 - 100 = 50, which hurts the enemy but does not kill.
    EXPECT_FLOAT_EQ(health.Health, 50.0f);
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"crash_man"}));
    auto played = Trace("audio");
    // Exactly one sound per hit; asserted because the next line reads played[0].
    ASSERT_EQ(played.size(), 1u);
    const std::string clip = played[0]["clip"];
    // Either of the car's two crash clips will do, so the test does not depend on which was
    // picked.
    EXPECT_TRUE(clip == "crash1" || clip == "crash2") << clip;
    AudioSource* sound = nullptr;
    // The scene has other sources, such as the siren, so the one that played is found by its clip
    // and then checked to be at the car.
    for (AudioSource* s : Scene::FindAll<AudioSource>())
        if (s->Clip().Name() == clip) sound = s;
    ASSERT_NE(sound, nullptr);
    EXPECT_LT(Vec3::Distance(sound->Transform().Position(), Obj("/Cruiser")->Position()), 1e-3f);
}

TEST_F(DrivingTriggersTest, PoliceCarLightsToggleOnTheFirstGetInOnly) {
    LoadWith("");
    Step(5);
    EXPECT_FALSE(Bar().isWork);
    Door().GetIn(Hero());
    Step();
    EXPECT_TRUE(Bar().isWork);
    // The spent flag is what keeps later entries from toggling the lights again.
    EXPECT_FALSE(Obj("/Cruiser")->GetComponent<Event_Light>()->first);
    Door().GetOut();
    Step();
    Door().GetIn(Hero());
    Step(5);
    // A second toggle would have turned the lights off, so still on means that this entry did
    // nothing.
    EXPECT_TRUE(Bar().isWork);
}

TEST_F(DrivingTriggersTest, TownOrdersAndTheFirstGetInTogetherLeaveTheLightsOff) {
    const char* town = R"({"name": "Town", "components": [{"type": "TownText"},
                             {"type": "Message", "messageObj": {"ref": "/Hud/Banner"}}]})";
    // Getting in and the town's orders each flip the lights once. Whichever comes first turns them
    // on and the other turns them off, so both orders of events end dark.
    for (bool carFirst : {true, false}) {
        SCOPED_TRACE(carFirst ? "car first" : "orders first");
        LoadWith(town);
        if (carFirst) {
            Door().GetIn(Hero());
            Step();
            EXPECT_TRUE(Bar().isWork);
        }
        // The application's clock: the second scene gets its orders on its first frame.
        StepSeconds(std::max(0.0, 10.2 - Time::TimeSinceStart()));
        // In the second pass the clock is already past 10.2, so the wait above comes to zero and
        // the orders have arrived in the frame LoadWith runs.
        EXPECT_NE(Obj("/Hud/Banner")->GetComponent<Text>()->GetText(), "");
        // After the orders, car first has had two flips and is off; orders first has had one and
        // is on.
        EXPECT_EQ(Bar().isWork, !carFirst);
        if (!carFirst) {
            Door().GetIn(Hero());
            Step();
        }
        EXPECT_FALSE(Bar().isWork);
        // Off must also show in the lamp itself, whose range drops to zero, and not just in the
        // flag.
        EXPECT_FLOAT_EQ(Obj("/LightBar/Blue")->GetComponent<Light>()->range, 0.0f);
    }
}

// ---------------------------------------------------------------- the container

TEST_F(StoryTriggersTest, ShotDownContainerFallsAndItsSplashFinishesTheEnemiesOnIt) {
    // Shooting the target starts a chain: the container is let go at once, the splash comes after
    // waitTime, 1 s, and the container is removed with the enemies dealt their damage half a
    // second later. The steps below stop just before and just after each of these moments.
    struct Case {
        const char* name;
        bool firstAlive;
    };
    for (Case c : {Case{"one enemy alive", true}, Case{"all enemies dead", false}}) {
        SCOPED_TRACE(c.name);
        // The trace outlives a scene load, so without this the second pass would count the first
        // one's sounds and events.
        ClearTrace();
        LoadWith(R"({"name": "Harbour", "children": [{"name": "Crane", "children": [
                        {"name": "Target", "position": [0, 12, 0], "components": [
                            {"type": "CharacterHealth", "Health": 10, "MaxHealth": 10, "DontChangeInitHealth": true},
                            {"type": "Event_Fall", "cable": [{"ref": "/Cable1"}, {"ref": "/Cable2"}],
                             "container": {"ref": "/Container"}, "enemies": [{"ref": "/Thug1"}, {"ref": "/Thug2"}],
                             "fallingMans": {"tone": 300, "length": 3, "name": "falling"},
                             "inWater": {"tone": 100, "length": 2, "name": "splash"},
                             "waitTime": 1.0, "splash": {"ref": "/Splash"}}],
                         "children": [{"name": "Sign"}]}]}]},
                    {"name": "Cable1"}, {"name": "Cable2"},
                    {"name": "Container", "position": [30, 8, 30], "components": [{"type": "MeshCollider", "shape": "cube"},
                        {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]},
                    {"name": "Thug1", "tag": "Enemy", "position": [-30, 9, 30], "components": [{"type": "CharacterMotor"},
                        {"type": "CharacterHealth", "Health": 150, "MaxHealth": 150, "DontChangeInitHealth": true}]},
                    {"name": "Thug2", "tag": "Enemy", "position": [-34, 9, 30], "components": [{"type": "CharacterMotor"},
                        {"type": "CharacterHealth", "Health": 150, "MaxHealth": 150, "DontChangeInitHealth": true}]},
                    {"name": "Splash", "active": false})");
        // Looks the object up anew on each call, so it must be used only while that object exists.
        auto health = [&](const char* path) { return Obj(path)->GetComponent<CharacterHealth>(); };
        // The second enemy is dead in both cases, so the falling cry depends on the first alone:
        // one living enemy is enough.
        health("/Thug2")->Deal(1000);
        if (!c.firstAlive) health("/Thug1")->Deal(1000);
        // The audio trace holds more than starts, so only "play" entries for this clip are
        // counted.
        auto played = [&](const char* clip) {
            int n = 0;
            for (auto& l : Trace("audio")) n += l["op"] == "play" && l["clip"] == clip;
            return n;
        };
        auto* container = Obj("/Container");
        auto* body = container->GetComponent<Rigidbody>();
        const float top = container->Position().y;

        // 50 against a health of 10 kills the target, and its death is what sets off the fall.
        health("/Harbour/Crane/Target")->Deal(50);
        Step();
        EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"drop_container"}));
        EXPECT_FALSE(Obj("/Harbour/Crane/Target/Sign")->ActiveSelf());
        EXPECT_EQ(Obj("/Cable1"), nullptr);
        EXPECT_EQ(Obj("/Cable2"), nullptr);
        // Letting go takes both changes: a kinematic body would not fall, and without gravity a
        // free one would hang where it is. The collider goes off as well, so nothing is struck on
        // the way down.
        EXPECT_FALSE(body->IsKinematic());
        EXPECT_TRUE(body->UseGravity());
        EXPECT_FALSE(container->GetComponent<MeshCollider>()->Enabled());
        // The cry is heard only if someone is alive to give it.
        EXPECT_EQ(played("falling"), c.firstAlive ? 1 : 0);

        // Still short of waitTime. In 0.85 s of free fall at about 9.8 m/s² a body drops some 3.5
        // m, well over the 1 m asked for.
        StepSeconds(0.85);
        EXPECT_LT(container->Position().y, top - 1.0f);
        EXPECT_EQ(played("splash"), 0);
        StepSeconds(0.2);  // the splash, under the target's grandparent
        EXPECT_EQ(played("splash"), 1);
        std::vector<SceneObject*> splashes;
        // The target's parent is Crane and Crane's is Harbour, so the shown copy is looked for
        // there; the hidden template stays at the scene's root.
        for (SceneObject* ch : Obj("/Harbour")->Children())
            if (ch->Name() == "Splash" && ch->ActiveSelf()) splashes.push_back(ch);
        ASSERT_EQ(splashes.size(), 1u);
        EXPECT_LT(Vec3::Distance(splashes[0]->Position(), Obj("/Harbour/Crane/Target")->Position()), 1e-3f);
        EXPECT_NE(Obj("/Container"), nullptr);
        // The splash alone hurts nobody; the damage comes with the container's removal.
        EXPECT_FLOAT_EQ(health("/Thug1")->Health, c.firstAlive ? 150.0f : 0.0f);

        StepSeconds(0.5);  // half a second after the splash
        EXPECT_EQ(Obj("/Container"), nullptr);
        // 150 - 101 = 49 for the living enemy, while one already dead stays at 0 and does not go
        // below.
        EXPECT_FLOAT_EQ(health("/Thug1")->Health, c.firstAlive ? 49.0f : 0.0f);
        EXPECT_TRUE(health("/Thug2")->IsDead());
        StepSeconds(1.0);
        // Only Crane is left.
        EXPECT_EQ(Obj("/Harbour")->ChildCount(), 1);  // the splash copy has gone
        // The chain has run to its end and the fall was recorded once.
        EXPECT_EQ(AnalyticsEvents().size(), 1u);
    }
}

// ---------------------------------------------------------------- the end

TEST_F(StoryTriggersTest, FinishStopsPlayShowsTheScoreAndRecordsTheSkill) {
    struct Case {
        int skill;
        std::vector<std::string> events;
    };
    // Skills 0 and 1 have an event each; with any other value, such as 2, the game still ends but
    // nothing is recorded.
    for (const Case& c : {Case{0, {"game_completed_easy"}}, Case{1, {"game_completed_hard"}}, Case{2, {}}}) {
        SCOPED_TRACE("Skill " + std::to_string(c.skill));
        ClearTrace();
        // The pass before left time almost stopped, and this scene should start at normal speed.
        Time::SetTimeScale(1.0f);
        PrefStore::SetInt("Skill", c.skill);
        // This is the 12 in the score line checked below.
        PrefStore::SetInt("Score", 12);
        LoadWith(R"({"name": "Events", "components": [{"type": "EventManager"}]},
                    {"name": "Audio", "components": [{"type": "AudioSource", "playOnAwake": false},
                        {"type": "AudioManager", "townTheme": {"tone": 220, "length": 30, "name": "town"}}]},
                    {"name": "Complete", "active": false, "children": [{"name": "Frame", "children": [
                        {"name": "Label", "components": [{"type": "Text"}]}]}]},
                    {"name": "Hero", "tag": "Player", "position": [0, 0, 30], "children": [
                        {"name": "Feet", "components": [{"type": "BoxCollider"}]}]},
                    {"name": "End", "components": [{"type": "BoxCollider", "isTrigger": true},
                        {"type": "Finish", "gameComplete": {"ref": "/Complete"}}]})");
        auto& finish = *Obj("/End")->GetComponent<Finish>();
        finish.OnTriggerEnter(Car());  // a car's root is not the player
        EXPECT_FALSE(Obj("/Complete")->ActiveSelf());
        EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);

        // The Feet collider has no tag of its own; it counts because its root, Hero, is tagged
        // Player.
        finish.OnTriggerEnter(*Obj("/Hero/Feet")->GetComponent<Collider>());
        // Time is slowed to a billionth rather than to zero.
        EXPECT_FLOAT_EQ(Time::TimeScale(), 1e-9f);
        EXPECT_TRUE(Obj("/Complete")->ActiveSelf());
        EXPECT_EQ(Obj("/Complete/Frame/Label")->GetComponent<Text>()->GetText(),
                  "Congratulations! Mafia defeated.\nYour score: 12 from 79 possible.");
        auto* theme = Obj("/Audio")->GetComponent<AudioSource>();
        // Starting the theme and hearing it are separate: it plays at once, but its volume is
        // checked further down.
        EXPECT_TRUE(theme->IsPlaying());
        EXPECT_EQ(theme->Clip().Name(), "town");
        EXPECT_EQ(AnalyticsEvents(), c.events);
        // The theme's fade-in runs on game time, which has all but stopped.
        Step(30);
        // Thirty frames at this scale add almost no game time, so the volume has hardly left zero.
        EXPECT_LT(theme->Volume(), 0.05f);
    }
    // The time scale is shared by the whole program and the last pass left it near zero, so it is
    // put back for the tests that follow.
    Time::SetTimeScale(1.0f);
}

}  // namespace
}  // namespace hp::test
