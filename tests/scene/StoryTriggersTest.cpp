// Story triggers along the route: what each one reacts to, what it does, and whether it stays armed.
#include <gtest/gtest.h>

#include <cmath>

#include "Events/CheckDistance.h"
#include "Events/GateTrigger.h"
#include "Events/HaveRifle.h"
#include "Events/InteractiveCrate.h"
#include "Events/TargetCross.h"
#include "platform/Physics.h"
#include "platform/PrefStore.h"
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

class StoryTriggersTest : public SceneFixture {
protected:
    void LoadWith(const std::string& objects) {
        Load(std::string(R"({"objects": [)") + kBodies + "," + objects + "]}");
        Step();
    }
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
    auto& zone = *Obj("/Zone")->GetComponent<CheckDistance>();
    auto* target = Obj("/Target");
    zone.OnTriggerEnter(Car());
    EXPECT_FALSE(target->ActiveSelf());
    zone.OnTriggerEnter(Player());
    EXPECT_TRUE(target->ActiveSelf());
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
    EXPECT_EQ(cross->GetComponent<TargetCross>()->player.Get(), Obj("/Player"));
    Vec3 f = cross->Forward();
    EXPECT_NEAR(f.x, 1.0f, 1e-4f);
    EXPECT_NEAR(f.z, 0.0f, 1e-4f);
    Obj("/Player")->SetPosition({0, 0, -5});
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
    auto kinematic = [&](std::string_view path) {
        return Obj(path)->GetComponent<Rigidbody>()->IsKinematic();
    };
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
    EXPECT_NE(Obj("/GateZone")->GetComponent<GateTrigger>(), nullptr);
    EXPECT_NE(Obj("/Crate")->GetComponent<InteractiveCrate>(), nullptr);
}

TEST_F(StoryTriggersTest, RifleReminderShowsOnlyWithoutTheRifleAndOnce) {
    struct Case {
        int rifle;
        bool shown;
    };
    for (Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE("Rifle " + std::to_string(c.rifle));
        PrefStore::SetInt("Rifle", c.rifle);
        LoadWith(R"({"name": "Reminder", "components": [{"type": "BoxCollider", "isTrigger": true},
                        {"type": "HaveRifle", "dialog": {"ref": "/Dialog"}}]},
                    {"name": "Dialog", "active": false})");
        auto& reminder = *Obj("/Reminder")->GetComponent<HaveRifle>();
        reminder.OnTriggerEnter(Car());
        Step();
        ASSERT_NE(Obj("/Reminder"), nullptr);
        EXPECT_FALSE(Obj("/Dialog")->ActiveSelf());
        reminder.OnTriggerEnter(Player());
        Step();
        EXPECT_EQ(Obj("/Dialog")->ActiveSelf(), c.shown);
        EXPECT_EQ(Obj("/Reminder"), nullptr);
    }
}

}  // namespace
}  // namespace hp::test
