// Trigger volumes: enter, stay and exit to both sides, and the ways a body can leave.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "platform/Time.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {
namespace {

// Scripts placed on scene objects append one line per trigger callback to a shared log, and the
// tests move, resize, disable or destroy colliders and then compare that log with what each side
// should have heard. The log is a global that outlives a scene, so the fixture empties it before
// each test and the tests empty it between phases. The usual order is load, change, run physics
// steps, read the log; where an exit is due at once, the log is read before any step runs. The
// layer matrix test at the end of the layer cases needs no scene and works on the static physics
// settings directly.
std::vector<std::string> g_log;

class TriggerLog : public SceneScript {
public:
    void OnTriggerEnter(Collider& c) override { Note("enter", c); }
    void OnTriggerStay(Collider& c) override { Note("stay", c); }
    void OnTriggerExit(Collider& c) override { Note("exit", c); }
    // The line starts with the object that heard the callback and ends with the object holding the
    // other collider. "Volume enter Mover" was therefore logged by the script on Volume.
    void Note(const char* what, Collider& c) {
        g_log.push_back(Object()->Name() + " " + what + " " + c.Object()->Name());
    }
};

// The string is the component type name by which the scene JSON below attaches this script.
HP_REGISTER(TriggerLog, "PhysTestTriggerLog") {}

// Compares whole lines, so "V1 enter M1" does not also count "V11 enter M11". Used where the order
// of lines, or other lines beside this one, should not matter.
int Count(const std::string& line) { return static_cast<int>(std::count(g_log.begin(), g_log.end(), line)); }

// A static box volume at the origin; "Mover" is a kinematic body far away, moved by the tests.
const char* kVolumeAndMover = R"({"objects": [
  {"name": "Volume", "components": [
     {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
     {"type": "PhysTestTriggerLog"}]},
  {"name": "Mover", "position": [10, 0, 0], "components": [
     {"type": "Rigidbody", "isKinematic": true},
     {"type": "SphereCollider", "radius": 0.5},
     {"type": "PhysTestTriggerLog"}]}
]})";

class PhysicsTriggerTest : public PhysicsSceneFixture {
protected:
    void SetUp() override {
        g_log.clear();
        PhysicsSceneFixture::SetUp();
    }
};

TEST_F(PhysicsTriggerTest, EnterStayExitReachBothSidesWithTheOtherCollider) {
    Load(kVolumeAndMover);
    SceneObject* mover = Obj("/Mover");
    // The sphere spans x 9.5 to 10.5 and the volume ends at x = 1, so these steps start from a
    // known state with no contact.
    Steps(2);
    EXPECT_TRUE(g_log.empty());
    mover->SetPosition({0, 0, 0});
    Steps(1);
    // Comparing the whole vector also fixes the order, volume first and then mover, and shows that
    // the step giving the enter does not give a stay as well.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Volume enter Mover", "Mover enter Volume"}));
    g_log.clear();
    // One stay per side per step. The exact counts depend on frames not overshooting, because
    // Steps runs whole frames until at least this many physics steps have passed.
    Steps(3);
    EXPECT_EQ(Count("Volume stay Mover"), 3);
    EXPECT_EQ(Count("Mover stay Volume"), 3);
    EXPECT_EQ(Count("Volume enter Mover"), 0);
    g_log.clear();
    // Just touching still counts as inside: the sphere reaches 0.5 past its centre.
    mover->SetPosition({1.45f, 0, 0});
    Steps(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Volume stay Mover", "Mover stay Volume"}));
    g_log.clear();
    // The near side of the sphere is now at 1.55 - 0.5 = 1.05, past the volume's face at x = 1; at
    // 1.45 it was at 0.95 and still inside.
    mover->SetPosition({1.55f, 0, 0});
    Steps(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Volume exit Mover", "Mover exit Volume"}));
    g_log.clear();
    // Once the exit has been reported the pair is forgotten, so further steps outside repeat
    // nothing.
    Steps(2);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(PhysicsTriggerTest, TeleportIntoAVolumeIsReportedOnTheNextStep) {
    Load(kVolumeAndMover);
    Steps(1);
    // Moved between steps, far into the volume and out again before any step: nothing.
    Obj("/Mover")->SetPosition({0, 0, 0});
    Obj("/Mover")->SetPosition({10, 0, 0});
    Steps(1);
    EXPECT_TRUE(g_log.empty());
    Obj("/Mover")->SetPosition({0.2f, 0.1f, 0});
    EXPECT_TRUE(g_log.empty()) << "nothing is said before the step";
    Steps(1);
    EXPECT_EQ(Count("Volume enter Mover"), 1);
}

TEST_F(PhysicsTriggerTest, DestroyingOrDeactivatingABodyInsideGivesAnExit) {
    Load(kVolumeAndMover);
    Obj("/Mover")->SetPosition({0, 0, 0});
    Steps(2);
    g_log.clear();
    // The exit comes from within this call, with no step between it and the check. The mover's own
    // script logs nothing because its object is the one going inactive.
    Obj("/Mover")->SetActive(false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Volume exit Mover"})) << "at once, to the volume only";
    g_log.clear();
    // The mover has not moved, yet coming back counts as a new entry, reported by the next step.
    Obj("/Mover")->SetActive(true);
    Steps(1);
    EXPECT_EQ(Count("Volume enter Mover"), 1);
    g_log.clear();
    Scene::Destroy(Obj("/Mover"));
    Step();  // the destroy takes effect at the end of this frame
    EXPECT_EQ(Count("Volume exit Mover"), 1);
    g_log.clear();
    // The exit given for the destroyed body must not come again from later steps.
    Steps(2);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(PhysicsTriggerTest, DisablingTheVolumeOrTheColliderGivesAnExitAndReenablingAnEnter) {
    Load(kVolumeAndMover);
    Obj("/Mover")->SetPosition({0, 0, 0});
    Steps(1);
    g_log.clear();
    // Both objects stay active here and just the collider goes, so both scripts hear the exit,
    // unlike when the whole mover is deactivated.
    Obj("/Mover")->GetComponent<SphereCollider>()->SetEnabled(false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Volume exit Mover", "Mover exit Volume"}));
    g_log.clear();
    // The exit was already delivered by the call above; the step must not report it a second time.
    Steps(1);
    EXPECT_TRUE(g_log.empty());
    Obj("/Mover")->GetComponent<SphereCollider>()->SetEnabled(true);
    Steps(1);
    EXPECT_EQ(Count("Volume enter Mover"), 1);
    g_log.clear();
    // The pair ends because the volume turns solid, although the two shapes still overlap.
    Obj("/Volume")->GetComponent<BoxCollider>()->SetTrigger(false);
    EXPECT_EQ(Count("Volume exit Mover"), 1);
    g_log.clear();
    Steps(1);
    EXPECT_TRUE(g_log.empty()) << "two solid colliders are no trigger pair";
}

TEST_F(PhysicsTriggerTest, ABodyOnAParentHearsWhatItsChildColliderEnters) {
    Load(R"({"objects": [
      {"name": "Volume", "components": [
         {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "PhysTestTriggerLog"}]},
      {"name": "Car", "position": [10, 0, 0], "components": [
         {"type": "Rigidbody", "isKinematic": true}, {"type": "PhysTestTriggerLog"}],
       "children": [{"name": "Body", "components": [
         {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "PhysTestTriggerLog"}]}]}
    ]})");
    Obj("/Car")->SetPosition({0.5f, 0, 0});
    Steps(1);
    // The pair is made of colliders, so the volume hears Body, which holds the box, and hears it
    // once. On the other side both the collider's object and the parent carrying the Rigidbody are
    // told, in that order.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"Volume enter Body", "Body enter Volume", "Car enter Volume"}));
}

TEST_F(PhysicsTriggerTest, OnlyPairsWithSomethingThatMovesReport) {
    Load(R"({"objects": [
      {"name": "Volume", "components": [
         {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}, {"type": "PhysTestTriggerLog"}]},
      {"name": "Wall", "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]},
      {"name": "Walker", "position": [10, 0, 0], "components": [{"type": "CapsuleCollider"}]}
    ]})");
    // Volume and Wall overlap from the start, but neither has a Rigidbody and nothing has moved
    // them, so the pair stays silent.
    Steps(3);
    EXPECT_TRUE(g_log.empty()) << "level geometry inside a volume is not an entry";
    // A plain collider moved by a script counts as moving from then on.
    Obj("/Walker")->SetPosition({0, 0, 0});
    // Walker carries no log script, so one line is expected. Wall still adds none, since moving
    // Walker does not make the other pair count.
    Steps(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Volume enter Walker"}));
}

TEST_F(PhysicsTriggerTest, ADynamicBodyFallingThroughAVolumeEntersAndLeaves) {
    Load(R"({"objects": [
      {"name": "Volume", "position": [0, 5, 0], "components": [
         {"type": "BoxCollider", "isTrigger": true, "size": [4, 1, 4]}, {"type": "PhysTestTriggerLog"}]},
      {"name": "Crate", "position": [0, 8, 0], "components": [
         {"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}
    ]})");
    StepSeconds(2.0);
    // Exactly one enter and one exit: the volume spans y 4.5 to 5.5, and a crate passing through
    // it must not flicker in and out.
    EXPECT_EQ(Count("Volume enter Crate"), 1);
    EXPECT_EQ(Count("Volume exit Crate"), 1);
    EXPECT_GE(Count("Volume stay Crate"), 1);
    // The crate is 0.5 high, so it is clear of the volume once its centre is below 4.5 - 0.25 =
    // 4.25. Ending under 4 confirms that it fell all the way through.
    EXPECT_LT(Obj("/Crate")->Position().y, 4.0f);
}

TEST_F(PhysicsTriggerTest, IgnoredLayerPairsAndTwoTriggersOnOneBody) {
    Load(R"({"objects": [
      {"name": "Volume", "components": [
         {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "PhysTestTriggerLog"}]},
      {"name": "Ghost", "layer": "Enemy", "position": [10, 0, 0], "components": [
         {"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.5},
         {"type": "PhysTestTriggerLog"}]},
      {"name": "Probe", "position": [10, 0, 0], "components": [
         {"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.5, "isTrigger": true},
         {"type": "PhysTestTriggerLog"}]}
    ]})");
    // Volume and Probe name no layer and are expected to be on Default, so this one ignored pair
    // separates Ghost from both of them.
    Physics::IgnoreLayerCollision(Layers::Default, Layers::Enemy);
    Obj("/Ghost")->SetPosition({0, 0, 0});
    Obj("/Probe")->SetPosition({0, 0, 0});
    Steps(1);
    // The ghost's layer passes through the volume; the trigger probe meets the volume (two
    // triggers) but not the ghost.
    EXPECT_EQ(Count("Volume enter Ghost"), 0);
    EXPECT_EQ(Count("Volume enter Probe"), 1);
    EXPECT_EQ(Count("Probe enter Volume"), 1);
    EXPECT_EQ(Count("Probe enter Ghost"), 0);
    Physics::IgnoreLayerCollision(Layers::Default, Layers::Enemy, false);
    // Nothing moves between clearing the ignored pair and this step. Bodies that already overlap
    // are reported as entering as soon as their layers may meet.
    Steps(1);
    EXPECT_EQ(Count("Volume enter Ghost"), 1);
    EXPECT_EQ(Count("Probe enter Ghost"), 1);
}

// The matrix is static state shared by the whole test program. This test has no fixture to restore
// it, so it clears all 32 by 32 pairs itself before and after.
TEST(LayerCollisionMatrix, APairIsIgnoredBothWaysAndClearedFromEitherSide) {
    auto clearAll = [] {
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b) Physics::IgnoreLayerCollision(a, b, false);
    };
    clearAll();
    // Covers both argument orders, the highest layer 31, and a layer paired with itself.
    const std::pair<int, int> pairs[] = {{0, 9}, {9, 0}, {3, 31}, {31, 3}, {7, 7}};
    for (auto [a, b] : pairs) {
        SCOPED_TRACE(testing::Message() << a << ", " << b);
        Physics::IgnoreLayerCollision(a, b);
        EXPECT_TRUE(Physics::GetIgnoreLayerCollision(a, b));
        EXPECT_TRUE(Physics::GetIgnoreLayerCollision(b, a));
        for (int other = 0; other < 32; ++other) {
            // Skips the entries that belong to the pair itself. Every other entry involving a or b
            // must still be clear, so a bit set in the wrong row or column shows up here.
            if (other == a || other == b) continue;
            EXPECT_FALSE(Physics::GetIgnoreLayerCollision(a, other)) << other;
            EXPECT_FALSE(Physics::GetIgnoreLayerCollision(other, b)) << other;
        }
        // Set as (a, b) but cleared as (b, a): one call from either side has to undo both
        // directions.
        Physics::IgnoreLayerCollision(b, a, false);
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(a, b));
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(b, a));
    }
    // Layers outside 0 to 31 read as not ignored.
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(-1, 0));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(0, 32));
    clearAll();
}

TEST_F(PhysicsTriggerTest, AnIgnoredPairNamedTheOtherWayRoundAlsoPassesThrough) {
    Load(R"({"objects": [
      {"name": "Volume", "components": [
         {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "PhysTestTriggerLog"}]},
      {"name": "Ghost", "layer": "Enemy", "position": [10, 0, 0], "components": [
         {"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.5}]}
    ]})");
    // Set here with Enemy first and cleared below with Default first, so neither the step nor the
    // clearing may depend on argument order.
    Physics::IgnoreLayerCollision(Layers::Enemy, Layers::Default);
    Obj("/Ghost")->SetPosition({0, 0, 0});
    Steps(1);
    EXPECT_EQ(Count("Volume enter Ghost"), 0);
    Physics::IgnoreLayerCollision(Layers::Default, Layers::Enemy, false);
    Steps(1);
    EXPECT_EQ(Count("Volume enter Ghost"), 1);
}

TEST_F(PhysicsTriggerTest, AReloadedSceneSaysNoExitsAndStartsAfresh) {
    Load(kVolumeAndMover);
    Obj("/Mover")->SetPosition({0, 0, 0});
    Steps(1);
    g_log.clear();
    // Loaded while the pair is still overlapping. The outgoing objects must log nothing, and the
    // new mover is back at x = 10.
    Load(kVolumeAndMover);
    EXPECT_TRUE(g_log.empty());
    Obj("/Mover")->SetPosition({0, 0, 0});
    Steps(1);
    EXPECT_EQ(Count("Volume enter Mover"), 1);
    // One box and one sphere: the colliders of the first scene are gone from the physics world.
    EXPECT_EQ(World().ColliderCount(), 2u);
}

// Rows of volumes, each with its own mover: few of them, and enough that the tracker walks the
// moving colliders' tree instead of looking at every pair. A mover resting inside keeps getting
// stays (its shape test is kept from the step before), and a volume resized away from it, or a
// mover taken out, gives its exit at once.
TEST_F(PhysicsTriggerTest, ManyVolumesAndMoversPairOnlyWhereTheyMeet) {
    for (int n : {3, 70}) {
        SCOPED_TRACE(n);
        g_log.clear();
        std::string objects;
        for (int i = 0; i < n; ++i) {
            // Volumes are 4 wide and 8 apart, so volume i spans 8i - 2 to 8i + 2 with a gap of 4
            // to the next, and a mover can meet just its own.
            const std::string x = std::to_string(i * 8);
            objects +=
                (i ? "," : "") + std::string(R"({"name": "V)") + std::to_string(i) + R"(", "position": [)" +
                x + R"(, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
                 {"type": "PhysTestTriggerLog"}]},
               {"name": "M)" +
                std::to_string(i) + R"(", "position": [)" + x + R"(, 0, 50], "components": [
                 {"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.5}]})";
        }
        Load(R"({"objects": [)" + objects + "]}");
        Steps(2);
        EXPECT_TRUE(g_log.empty());
        // Near a corner: inside the volume as it is, outside it once shrunk, boxes still meeting.
        for (int i = 0; i < n; ++i) Obj("/M" + std::to_string(i))->SetPosition({i * 8.0f + 1.4f, 1.4f, 0});
        Steps(1);
        // The movers carry no log script, so each pair gives one line rather than two.
        ASSERT_EQ(static_cast<int>(g_log.size()), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(Count("V" + std::to_string(i) + " enter M" + std::to_string(i)), 1) << i;
        g_log.clear();
        Steps(2);
        EXPECT_EQ(static_cast<int>(g_log.size()), 2 * n);
        EXPECT_EQ(Count("V0 stay M0"), 2);
        g_log.clear();
        // The first volume shrinks away from its mover; the last mover leaves.
        Obj("/V0")->GetComponent<BoxCollider>()->SetSize({2, 2, 2});
        Obj("/M" + std::to_string(n - 1))->SetPosition({0, 100, 0});
        Steps(1);
        // V0 now ends at 1 on x and y. From its edge at (1, 1) to the sphere's centre at (1.4,
        // 1.4) is about 0.57, more than the radius 0.5, while the sphere's bounding box still
        // starts at 0.9. A test of boxes alone would miss this exit.
        EXPECT_EQ(Count("V0 exit M0"), 1);
        EXPECT_EQ(Count("V" + std::to_string(n - 1) + " exit M" + std::to_string(n - 1)), 1);
        // Two exits plus n - 2 stays make n lines; for n = 3 that is 2 + 1. The first and last
        // volumes must be different ones for this to add up.
        EXPECT_EQ(static_cast<int>(g_log.size()), n);  // the others stay
    }
}

}  // namespace
}  // namespace hp::test
