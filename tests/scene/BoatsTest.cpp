// Boats: the keyboard helm, the hull cut at the water line, bodies floating on calm water and on
// waves, and the sea of the scene being the one read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "boats/BoatController.h"
#include "boats/FloatingGameEntityRealist.h"
#include "host/input/InputTimeline.h"
#include "platform/Floating.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Tests the boats at three levels: key events played into the helm, direct calls that cut a single
// triangle at the water line, and whole scenes in which bodies float on an Ocean. The helm tests
// set rudder or throttle by hand, queue keys for coming frames and then step, so the keys must be
// queued before the step that should see them. The floating tests compare the speed after one
// physics step with lift minus weight worked out by hand, or let a body settle for seconds and
// then measure its height and tilt.
class BoatsTest : public SceneFixture {
protected:
    // Key events in the frames after this one: {frame offset, key, state}.
    void Keys(const std::string& events) {
        // The list brackets are added here, so callers join their Key texts with commas only.
        Eng().ReplayInput(InputTimeline::Parse("[" + events + "]", "keys"));
    }
    // The timeline wants absolute frames, so the offset is added to the frame count at the time of
    // the call: at frame 7, Key(2, ...) means frame 9. A text built before a Step and used after
    // it would point too early.
    std::string Key(int inFrames, const char* key, const char* state) {
        return R"({"frame": )" + std::to_string(Rt().FrameCount() + inFrames) +
               R"(, "type": "key", "key": ")" + key + R"(", "state": ")" + state + R"("})";
    }
    BoatPropulsion* Ship() { return Obj("/Boat")->GetComponent<BoatPropulsion>(); }
    BoatController* Helm() { return Obj("/Boat")->GetComponent<BoatController>(); }
};

// Both components sit on one object, so the reference names the BoatPropulsion as the one meant.
// With no sea, body or collider in the scene, only the helm and the propulsion act on the values.
constexpr const char* kHelmScene = R"({"objects": [{"name": "Boat", "components": [
    {"type": "BoatPropulsion", "rudderReturn": 0, "accelerationConstant": 10},
    {"type": "BoatController", "ship": {"ref": "/Boat", "component": "BoatPropulsion"}}]}]})";

TEST_F(BoatsTest, TheRudderStopsAtNinetyDegreesEitherWay) {
    Load(kHelmScene);
    Step(1);
    // Half a degree short of the stop, so a single frame of the key is enough to run into the
    // limit.
    Ship()->rudderAngle = 89.5f;
    Keys(Key(1, "q", "down") + "," + Key(2, "q", "up"));
    Step(1);
    EXPECT_FLOAT_EQ(Ship()->rudderAngle, 90);
    // Plays the frame in which Q is let go, so that Q and D are not held together in the next
    // part.
    Step(1);
    Ship()->rudderAngle = -89.5f;
    Keys(Key(1, "d", "down") + "," + Key(2, "d", "up"));
    Step(1);
    EXPECT_FLOAT_EQ(Ship()->rudderAngle, -90);
}

TEST_F(BoatsTest, ThrottleStepsBrakesHardAndTheGearChangesOnlyWithTheEngineStopped) {
    Load(kHelmScene);
    Step(1);
    // Ahead, Z held: 0.01 a frame up to 1 and no further.
    Ship()->throttle = 0.985f;
    Keys(Key(1, "z", "down") + "," + Key(4, "z", "up"));
    Step(1);
    // 0.985 + 0.01 = 0.995; the next frame would give 1.005 and is cut to 1.
    EXPECT_NEAR(Ship()->throttle, 0.995f, 1e-6);
    Step(1);
    EXPECT_FLOAT_EQ(Ship()->throttle, 1);
    Step(2);

    // S while the engine turns: a hard brake, no gear change.
    Ship()->throttle = 0.5f;
    Keys(Key(1, "s", "down") + "," + Key(2, "s", "up"));
    Step(1);
    // A braking frame takes off the 0.01 first and then a tenth of the rest: (0.5 - 0.01) x 0.9 =
    // 0.441. The other order would give 0.44, which the tolerance tells apart.
    EXPECT_NEAR(Ship()->throttle, 0.441f, 1e-6);
    EXPECT_TRUE(Helm()->forward);
    EXPECT_EQ(Ship()->thrustDirection, 1);
    // Let go: the throttle runs down to exactly 0, the engine with it.
    Step(60);
    // Compared exactly, because a small remainder would count as a turning engine and the next
    // press of S would brake instead of changing gear.
    EXPECT_EQ(Ship()->throttle, 0.0f);
    EXPECT_EQ(Ship()->EngineSpeed(), 0.0f);
    // A fresh press of S engages astern, where S drives and Z brakes.
    Keys(Key(1, "s", "down") + "," + Key(11, "s", "up"));
    Step(1);
    EXPECT_FALSE(Helm()->forward);
    EXPECT_EQ(Ship()->thrustDirection, -1);
    Step(10);
    EXPECT_GT(Ship()->throttle, 0.05f);
    EXPECT_FALSE(Helm()->forward) << "holding S in astern never changes gear again";
    const float before = Ship()->throttle;
    Keys(Key(1, "z", "down") + "," + Key(2, "z", "up"));
    Step(1);
    EXPECT_NEAR(Ship()->throttle, (before - 0.01f) * 0.9f, 1e-6) << "Z brakes in astern";
    EXPECT_FALSE(Helm()->forward) << "no gear change while the engine turns";
    // The press before only braked. The engine has to run down to a stop before a new press of Z
    // can engage ahead.
    Step(80);
    Keys(Key(1, "z", "down") + "," + Key(2, "z", "up"));
    Step(1);
    EXPECT_TRUE(Helm()->forward);
    EXPECT_EQ(Ship()->thrustDirection, 1);
}

// ---------------------------------------------------------------- the hull at the water line

TEST(BuoyancySplit, ACutTriangleKeepsItsAreaAndItsSide) {
    // The heights are those of the three corners, with the water at 0. One corner above leaves a
    // dry tip and a four-sided wet rest, which takes two triangles; two corners above give the
    // mirror image. A corner lying exactly on the line makes no extra piece.
    struct Case {
        const char* what;
        float y[3];
        uint32_t wet, dry;
    };
    const Case cases[] = {
        {"all under", {-1, -2, -0.5f}, 1, 0}, {"all above", {1, 2, 0.5f}, 0, 1},
        {"one above", {1, -1, -2}, 2, 1},     {"two above", {1, 2, -1}, 1, 2},
        {"touching", {0, -1, -1}, 1, 0},
    };
    for (const Case& c : cases) {
        CollisionMesh m;
        m.vertices = {{0, c.y[0], 0}, {0, c.y[1], 2}, {3, c.y[2], 0}};
        m.triangles = {0, 1, 2};
        HullCache cache;
        std::vector<HullPiece> wet, dry;
        // Unit scale, no rotation and no offset keep the pieces in the mesh's own coordinates, so
        // they can be compared with its vertices. The cache is built, then transformed, then
        // split.
        BuoyancySolver::BuildCache(m, {1, 1, 1}, Quat{}, Vec3{}, cache, wet, dry);
        BuoyancySolver::TransformMesh({}, Quat{}, cache);
        // Starts at a count no case expects, so a count left unwritten shows up.
        uint32_t nw = 9, nd = 9;
        BuoyancySolver::SplitMesh(
            cache, wet, dry, [](const Vec3&) { return 0.0f; }, nw, nd);
        EXPECT_EQ(nw, c.wet) << c.what;
        EXPECT_EQ(nd, c.dry) << c.what;
        // Its direction is the way the uncut triangle faces, and its length is twice the
        // triangle's area, hence the half in the last check.
        const Vec3 n = Vec3::Cross(m.vertices[1] - m.vertices[0], m.vertices[2] - m.vertices[0]);
        float area = 0;
        // Only the first nw entries belong to this split, so the loop goes by the count and not by
        // the size of the vector.
        for (uint32_t i = 0; i < nw; ++i) {
            area += wet[i].area;
            EXPECT_GE(wet[i].depth, -1e-6f) << c.what << ": a wet piece's middle is under water";
            EXPECT_LE(std::max({wet[i].a.y, wet[i].b.y, wet[i].c.y}), 1e-5f) << c.what;
            EXPECT_GT(Vec3::Dot(wet[i].normal, n), 0)
                << c.what << ": a piece faces the way its triangle does";
        }
        for (uint32_t i = 0; i < nd; ++i) {
            area += dry[i].area;
            EXPECT_GE(std::min({dry[i].a.y, dry[i].b.y, dry[i].c.y}), -1e-5f) << c.what;
            EXPECT_GT(Vec3::Dot(dry[i].normal, n), 0) << c.what;
        }
        EXPECT_NEAR(area, 0.5f * n.Magnitude(), 1e-4f) << c.what;
    }
}

// ---------------------------------------------------------------- floating

std::string FloatScene(float y, float mass, const std::string& waves = "[]", const char* size = "[1, 1, 1]") {
    // y is the height of the box's middle over a sea at level 0, and waves must be a complete JSON
    // list. There is no floor, so only the water can hold the box up.
    return R"({"objects": [
        {"name": "Sea", "components": [{"type": "Ocean", "level": 0, "waves": )" +
           waves + R"(}]},
        {"name": "Box", "position": [0, )" +
           std::to_string(y) + R"(, 0], "scale": )" + size + R"(,
         "components": [{"type": "Rigidbody", "mass": )" +
           std::to_string(mass) + R"(}, {"type": "BoxCollider"}, {"type": "MeshRenderer", "mesh": "cube"},
            {"type": "FloatingGameEntityRealist"}]}]})";
}

TEST_F(BoatsTest, AFullyWetBoxIsLiftedByTheWeightOfTheWaterItDisplaces) {
    Load(FloatScene(-5, 500));
    auto* box = Obj("/Box")->GetComponent<FloatingGameEntityRealist>();
    // Twelve triangles of three indices each.
    EXPECT_EQ(box->_triangles.indices.size(), 36u) << "the drawn cube is the hull";
    // One physics step from rest: lift 1000 kg/m3 x 1 m3 x g against 500 kg of weight.
    Rt().Frame(Runtime::kFixedDt);
    EXPECT_EQ(box->nbrDry, 0u);
    const float v = Obj("/Box")->GetComponent<Rigidbody>()->Velocity().y;
    // The numbers make the net force equal to the weight: (1000 - 500) / 500 = 1, so the box gains
    // one g upwards during the step.
    const float expected = (1000.0f - 500.0f) * BuoyancySolver::kGravity / 500.0f * Runtime::kFixedDt;
    EXPECT_NEAR(v, expected, expected * 0.01f);
}

TEST_F(BoatsTest, AGivenBuoyancyMeshStandsInForTheDrawnOne) {
    Load(R"({"objects": [{"name": "Sea", "components": [{"type": "Ocean"}]},
        {"name": "Raft", "position": [0, -3, 0], "components": [{"type": "Rigidbody", "mass": 100},
            {"type": "MeshRenderer", "mesh": "cube"},
            {"type": "FloatingGameEntityRealist", "buoyancyMesh": {
                "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1], [0, 1, 0]],
                "triangles": [0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2]}}]}]})");
    auto* raft = Obj("/Raft")->GetComponent<FloatingGameEntityRealist>();
    // Four triangles give 12 indices, where the drawn cube would give 36.
    EXPECT_EQ(raft->_triangles.indices.size(), 12u);
    Rt().Frame(Runtime::kFixedDt);
    // The top corner is at -3 + 1 = -2, so no face reaches the surface and none is cut.
    EXPECT_EQ(raft->nbrWet, 4u);
    // A tetrahedron of 1/6 m3 under water: 1000/6 kg of lift against 100 kg.
    const float expected = (1000.0f / 6 - 100) * BuoyancySolver::kGravity / 100 * Runtime::kFixedDt;
    EXPECT_NEAR(Obj("/Raft")->GetComponent<Rigidbody>()->Velocity().y, expected, expected * 0.01f);
}

TEST_F(BoatsTest, ABoxOfHalfTheWatersDensityFloatsHalfUnderAndSettlesStill) {
    // Dropped from just above the water, its underside at 0.6 - 0.5 = 0.1, so it has to plunge and
    // come to rest by itself.
    Load(FloatScene(0.6f, 500));
    StepSeconds(20);
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 120; ++i) {
        Step(1);
        const double y = Obj("/Box")->Position().y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    // The middle of the range gives the resting height. A box still bobbing evenly around 0 would
    // pass this, so the spread is checked as well.
    EXPECT_NEAR((lo + hi) / 2, 0.0, 0.02) << "its middle at the water line";
    EXPECT_LT(hi - lo, 0.005) << "and still";
}

TEST_F(BoatsTest, AHullSettlesAtItsDraftOnCalmWaterAndBobsOnWaves) {
    // 2 x 1 x 4 m, 2000 kg: 0.25 m under water, so its middle 0.25 m above the surface.
    Load(FloatScene(0.5f, 2000, "[]", "[2, 1, 4]"));
    StepSeconds(20);
    EXPECT_NEAR(Obj("/Box")->Position().y, 0.25, 0.02);
    Load(FloatScene(0, 2000, R"([{"direction": [0, 1], "amplitude": 0.3, "length": 15},
                                 {"direction": [1, 0.4], "amplitude": 0.1, "length": 6, "steepness": 0.5}])",
                    "[2, 1, 4]"));
    StepSeconds(10);
    double lo = 1e9, hi = -1e9;
    float maxTilt = 0;
    for (int i = 0; i < 600; ++i) {
        Step(1);
        lo = std::min<double>(lo, Obj("/Box")->Position().y);
        hi = std::max<double>(hi, Obj("/Box")->Position().y);
        // Up().y is the cosine of the tilt, so the value is 0 when level and grows as the hull
        // leans. The limit of 0.3 below means about 45 degrees.
        maxTilt = std::max(maxTilt, 1 - Obj("/Box")->Up().y);
    }
    EXPECT_GT(hi - lo, 0.2) << "it rides the swell";
    // The amplitudes 0.3 and 0.1 add up to 0.8 from crest to trough at most.
    EXPECT_LT(hi - lo, 1.0);
    EXPECT_GT(maxTilt, 1e-3f) << "and pitches with it";
    EXPECT_LT(maxTilt, 0.3f) << "without capsizing";
}

TEST_F(BoatsTest, ASleepingBodyGetsNoForcesButItsVelocityIsStillMeasured) {
    Load(FloatScene(-5, 500));
    Step(1);
    auto* box = Obj("/Box")->GetComponent<FloatingGameEntityRealist>();
    Rigidbody* rb = Obj("/Box")->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({});
    // Sleep comes last, so that the changes to gravity and velocity before it cannot leave the
    // body awake.
    rb->Sleep();
    // A marker the solver could not produce: the cube has 12 triangles, each cut into three pieces
    // at most. If it is still there after the frame, no split was done.
    box->nbrWet = 12345;
    Rt().Frame(Runtime::kFixedDt);
    ASSERT_TRUE(rb->IsSleeping());
    EXPECT_EQ(box->nbrWet, 12345u) << "the solver skipped it";
    EXPECT_EQ(rb->Velocity().y, 0);
    EXPECT_EQ(box->MeasuredVelocity().y, 0);
}

TEST_F(BoatsTest, TheBoatsOfThePortFloatUprightOnItsSea) {
    Rt().LoadSceneNow("port");
    StepSeconds(20);
    for (const char* name : {"/PoliceBoat", "/FishingBoat", "/Barge"}) {
        SceneObject* boat = Obj(name);
        // Stops the test here, since the lines below use the pointer.
        ASSERT_NE(boat, nullptr) << name;
        // Read at the boat's own position, as waves can make the height differ from place to
        // place.
        const float water = Ocean::WaterHeight(boat->Position());
        EXPECT_GT(boat->Position().y, water - 0.8f) << name;
        EXPECT_LT(boat->Position().y, water + 0.8f) << name;
        // A cosine of 0.95 allows a lean of about 18 degrees.
        EXPECT_GT(boat->Up().y, 0.95f) << name << " stays upright";
    }
}

TEST_F(BoatsTest, TheWaterIsAlwaysTheSeaOfTheSceneNow) {
    Load(R"({"objects": [{"name": "Sea", "components": [{"type": "Ocean", "level": 1}]}]})");
    // No boat is in the scene: the height comes from a static call, so nothing but the scene's
    // Ocean can supply it.
    EXPECT_FLOAT_EQ(FloatingGameEntityRealist::WaterHeight({3, 0, 4}), 1);
    // The port again (a continue): the old sea is gone, the new one is read.
    Load(R"({"objects": [{"name": "Sea", "components": [{"type": "Ocean", "level": 3}]}]})", "again");
    EXPECT_FLOAT_EQ(FloatingGameEntityRealist::WaterHeight({3, 0, 4}), 3);
    Load(R"({"objects": []})", "dry");
    // Without an Ocean the answer is the kNoWater mark and not the level 3 of the scene before.
    EXPECT_EQ(Ocean::WaterHeight({}), Ocean::kNoWater);
}

}  // namespace
}  // namespace hp::test
