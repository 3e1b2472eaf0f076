// Rigid bodies: gravity, rest and sleep, kinematic following, forces, and their objects' poses.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {
namespace {

// Small JSON scenes are loaded, physics is advanced in 0.02 s steps, and the objects' poses and
// their bodies' state are compared with values worked out by hand. Control runs both ways: moving
// bodies write their pose to the object, while a pose set on the object is taken up by its body.
// The ground box used here is 1 high and centred at y = -0.5, so its top is y = 0 and resting
// heights read directly as half heights.
const char* kCrateOnGround = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
  {"name": "Crate", "position": [0, 3, 0], "components": [
     {"type": "Rigidbody", "mass": 2}, {"type": "BoxCollider"}]}
]})";

class PhysicsBodyTest : public PhysicsSceneFixture {};

TEST_F(PhysicsBodyTest, ADroppedCrateLandsOnTheGroundRestsAndFallsAsleep) {
    Load(kCrateOnGround);
    auto* rb = Obj("/Crate")->GetComponent<Rigidbody>();
    // Ten steps are 0.2 s of free fall: roughly 2 m/s and 0.2 m under earth gravity, so the crate
    // is still well above the ground.
    Steps(10);
    EXPECT_LT(Obj("/Crate")->Position().y, 3.0f);
    EXPECT_LT(rb->Velocity().y, -1.0f);
    EXPECT_FALSE(rb->IsSleeping());
    StepSeconds(5.0);
    EXPECT_NEAR(Obj("/Crate")->Position().y, 0.5f, 0.05f);
    EXPECT_TRUE(rb->IsSleeping()) << "at rest for seconds";
    // The comparison is exact because a sleeping body must report zero velocity, not a small
    // leftover from the solver.
    EXPECT_EQ(rb->Velocity(), (Vec3{}));
    // A push wakes it; so does WakeUp.
    rb->AddForce({0, 0, 200});
    // Checked before any step runs, so the push itself has to wake the body.
    EXPECT_FALSE(rb->IsSleeping());
    Steps(5);
    EXPECT_GT(Obj("/Crate")->Position().z, 0.05f);
    // Sleep is forced here without waiting for the crate to settle, and again takes effect without
    // a step.
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(PhysicsBodyTest, ForceModesChangeVelocityByMassOrNot) {
    Load(R"({"objects": [{"name": "Ball", "components": [
      {"type": "Rigidbody", "mass": 4, "useGravity": false}, {"type": "SphereCollider"}]}]})");
    auto* rb = Obj("/Ball")->GetComponent<Rigidbody>();
    rb->AddForce({8, 0, 0}, ForceMode::Impulse);
    // An impulse is divided by mass and shows at once: 8 / 4 = 2 m/s, with no step in between.
    EXPECT_NEAR(rb->Velocity().x, 2.0f, 1e-4f);
    rb->AddForce({1, 0, 0}, ForceMode::VelocityChange);
    // VelocityChange ignores the mass of 4, so the full 1 m/s is added: 2 + 1 = 3.
    EXPECT_NEAR(rb->Velocity().x, 3.0f, 1e-4f);
    // A force acts over one step: 40 N on 4 kg for 0.02 s adds 0.2 m/s.
    rb->AddForce({0, 40, 0});
    Steps(1);
    EXPECT_NEAR(rb->Velocity().y, 0.2f, 1e-3f);
    EXPECT_NEAR(rb->Velocity().x, 3.0f, 1e-3f) << "no gravity, no drag: the speed stays";
    float x0 = Obj("/Ball")->Position().x;
    // Fifty steps make one second, so 3 m/s should cover 3 m.
    Steps(50);
    EXPECT_NEAR(Obj("/Ball")->Position().x - x0, 3.0f, 0.01f);
    // Off-centre pushes turn it.
    rb->AddForceAtPosition({0, 0, 10}, rb->WorldCenterOfMass() + Vec3{1, 0, 0}, ForceMode::Impulse);
    // The lever arm (1, 0, 0) crossed with the push (0, 0, 10) gives (0, -10, 0): a turn about y,
    // whose sign is left out of the check.
    EXPECT_GT(std::fabs(rb->AngularVelocity().y), 0.1f);
}

TEST_F(PhysicsBodyTest, AKinematicBodyFollowsItsObjectAndFallsOnceReleased) {
    Load(R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
      {"name": "Container", "position": [0, 5, 0], "components": [
         {"type": "Rigidbody", "isKinematic": true, "useGravity": false}, {"type": "BoxCollider", "size": [2, 2, 2]}]}
    ]})");
    auto* rb = Obj("/Container")->GetComponent<Rigidbody>();
    Steps(20);
    EXPECT_EQ(Obj("/Container")->Position(), (Vec3{0, 5, 0}));
    Obj("/Container")->SetPosition({1, 6, 0});
    Steps(2);
    EXPECT_EQ(Obj("/Container")->Position(), (Vec3{1, 6, 0}));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 20, 0}, {0, -1, 0}, hit));
    // The box is 2 high and now centred at y = 6, so a hit at 7 shows the collider moved along
    // with the object.
    EXPECT_NEAR(hit.point.y, 7.0f, 1e-4f);
    // The scene switched gravity off, so releasing the body alone would leave it hanging.
    rb->SetUseGravity(true);
    rb->SetKinematic(false);
    StepSeconds(3.0);
    EXPECT_NEAR(Obj("/Container")->Position().y, 1.0f, 0.05f);
}

TEST_F(PhysicsBodyTest, MovePositionCarriesAKinematicBodyThatPushesACrate) {
    Load(R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
      {"name": "Crate", "position": [2, 0.5, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]},
      {"name": "Pusher", "position": [0, 0.5, 0], "components": [
         {"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider"}]}
    ]})");
    auto* pusher = Obj("/Pusher")->GetComponent<Rigidbody>();
    for (int i = 1; i <= 100; ++i) {
        // The target advances 0.03 per step, or 1.5 m/s. The facing sides start 1 m apart, so
        // contact comes at about step 34.
        pusher->MovePosition({0.03f * static_cast<float>(i), 0.5f, 0});
        Steps(1);
    }
    EXPECT_NEAR(Obj("/Pusher")->Position().x, 3.0f, 1e-4f);
    // Two unit boxes touching side by side have centres 1 apart, which puts the crate near x = 4;
    // the limit leaves some slack.
    EXPECT_GT(Obj("/Crate")->Position().x, 3.7f) << "pushed ahead of the pusher";
}

TEST_F(PhysicsBodyTest, MovingADynamicBodysObjectTeleportsItKeepingItsVelocity) {
    Load(R"({"objects": [{"name": "Ball", "components": [
      {"type": "Rigidbody", "useGravity": false, "velocity": [0, 0, 5]}, {"type": "SphereCollider"}]}]})");
    Steps(10);
    EXPECT_NEAR(Obj("/Ball")->Position().z, 1.0f, 0.01f);
    Obj("/Ball")->SetPosition({10, 0, 0});
    // SetPosition also put z back to 0, so another 0.2 s at 5 m/s brings it to 1 again, not 2.
    Steps(10);
    EXPECT_NEAR(Obj("/Ball")->Position().x, 10.0f, 1e-4f);
    EXPECT_NEAR(Obj("/Ball")->Position().z, 1.0f, 0.01f);
    EXPECT_NEAR(Obj("/Ball")->GetComponent<Rigidbody>()->Velocity().z, 5.0f, 1e-3f);
}

TEST_F(PhysicsBodyTest, ChildCollidersMakeOneBodyWhoseCentreOfMassIsTheirMiddle) {
    Load(R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
      {"name": "Car", "position": [0, 2, 0], "components": [{"type": "Rigidbody", "mass": 1000}],
       "children": [
         {"name": "Chassis", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider", "size": [2, 1, 4]}]},
         {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [6, 6, 6]}]}]}
    ]})");
    auto* rb = Obj("/Car")->GetComponent<Rigidbody>();
    // Had the 6 m trigger cube counted by volume, 216 against the chassis's 8, the centre would
    // sit near 0.02 instead of 0.5.
    EXPECT_NEAR(rb->CenterOfMass().y, 0.5f, 1e-4f) << "the trigger weighs nothing";
    EXPECT_EQ(Obj("/Car/Chassis")->GetComponent<BoxCollider>()->AttachedRigidbody(), rb);
    // The trigger reaches 3 m below the car's origin; if it were solid, the car would come to rest
    // at y = 3.
    StepSeconds(3.0);
    // The chassis bottom (0.5 below the car's child offset) rests on the ground at y = 0.
    EXPECT_NEAR(Obj("/Car")->Position().y, 0.0f, 0.05f);
    EXPECT_NEAR(Obj("/Car/Chassis")->Position().y, 0.5f, 0.05f);
    rb->SetCenterOfMass({0, -1, 0});
    EXPECT_EQ(rb->CenterOfMass(), (Vec3{0, -1, 0}));
    // Drops the override and goes back to the centre derived from the colliders.
    rb->ResetCenterOfMass();
    EXPECT_NEAR(rb->CenterOfMass().y, 0.5f, 1e-4f);
}

TEST_F(PhysicsBodyTest, DisablingAMeshColliderLetsWhatStoodOnItFall) {
    Load(R"({"objects": [
      {"name": "Floor", "components": [{"type": "MeshCollider", "shape": "plane"}]},
      {"name": "Crate", "position": [0, 1, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}
    ]})");
    StepSeconds(2.0);
    EXPECT_NEAR(Obj("/Crate")->Position().y, 0.5f, 0.05f);
    Obj("/Floor")->GetComponent<MeshCollider>()->SetEnabled(false);
    // After two seconds the crate may be asleep, and a sleeping body would not start falling, so
    // it is woken explicitly.
    Obj("/Crate")->GetComponent<Rigidbody>()->WakeUp();
    StepSeconds(1.0);
    EXPECT_LT(Obj("/Crate")->Position().y, -1.0f);
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 4.5f));
}

TEST_F(PhysicsBodyTest, ADestroyedBodyLeavesItsCollidersStatic) {
    Load(kCrateOnGround);
    Steps(5);
    // The crate is in mid-air after 0.1 s, so if anything still simulated it, its height would
    // change over the next steps.
    Scene::DestroyImmediate(Obj("/Crate")->GetComponent<Rigidbody>());
    float y = Obj("/Crate")->Position().y;
    Steps(20);
    EXPECT_EQ(Obj("/Crate")->Position().y, y);
    EXPECT_EQ(Obj("/Crate")->GetComponent<BoxCollider>()->AttachedRigidbody(), nullptr);
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}));
    // Both box colliders are still in the scene, so colliders without a Rigidbody do not add to
    // this count.
    EXPECT_EQ(World().BodyCount(), 0u);
}

}  // namespace
}  // namespace hp::test
