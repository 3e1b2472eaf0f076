// The menu street's props: the police car's flashing lamps, the hand-held camera's sway, taps on
// the scene that the interface can block, and the volume that hides passers-by.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MainMenuNew/Scripts/HandheldCamera.h"
#include "MainMenuNew/Scripts/NPCPatrolBehavior.h"
#include "MainMenuNew/Scripts/PoliceLightFlasher.h"
#include "host/input/InputTimeline.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Time.h"
#include "support/SceneFixture.h"

namespace hp {

// Counts the calls of its Mark operation (a scene event bound to it).
class PropsProbe : public SceneScript {
public:
    std::vector<double> marks;
    void Mark() { marks.push_back(Time::RealtimeSinceStartup()); }
};
HP_REGISTER(PropsProbe, "PropsProbe") { t.Op("Mark", &PropsProbe::Mark); }

namespace test {
namespace {

std::string Car(const std::string& flasher, bool lights = true) {
    return std::string(R"({"objects": [
      {"name": "Car", "components": [
          {"type": "MeshRenderer", "materials": [{"name": "Red"}, {"name": "Blue"}, {"name": "Body"}]},
          {"type": "PoliceLightFlasher", "vehicleRenderer": {"ref": "/Car"})") +
           (lights ? R"(, "redLight": {"ref": "/Car/RedLamp"}, "blueLight": {"ref": "/Car/BlueLamp"})" : "") +
           flasher + R"(}],
       "children": [{"name": "RedLamp", "components": [{"type": "Light"}]},
                    {"name": "BlueLamp", "components": [{"type": "Light"}]}]}]})";
}

class MenuPropsTest : public SceneFixture {
protected:
    Material& Mat(int i) {
        return *Obj("/Car")->GetComponent<Renderer>()->Materials()[static_cast<size_t>(i)];
    }
    bool Lit(int i) { return Mat(i).IsKeywordEnabled("_EMISSION"); }
    bool Lamp(const char* path) { return Obj(path)->GetComponent<Light>()->Enabled(); }
    PropsProbe& Probe() { return *Obj("/Probe")->GetComponent<PropsProbe>(); }
};

TEST_F(MenuPropsTest, LampsFlashInTurnOrTogether) {
    struct Case {
        bool alternate;
        // Red and blue in the first and the second quarter second of each half-second cycle.
        bool first[2], second[2];
    };
    for (const Case& c :
         {Case{true, {true, false}, {false, true}}, Case{false, {true, true}, {false, false}}}) {
        SCOPED_TRACE(c.alternate ? "alternate" : "together");
        TearDown();
        SetUp();
        Load(Car(std::string(R"(, "alternate": )") + (c.alternate ? "true" : "false")));
        for (int cycle = 0; cycle < 3; ++cycle) {
            Step(8);  // within the first quarter
            EXPECT_EQ(Lamp("/Car/RedLamp"), c.first[0]);
            EXPECT_EQ(Lamp("/Car/BlueLamp"), c.first[1]);
            EXPECT_EQ(Lit(0), c.first[0]);
            EXPECT_EQ(Lit(1), c.first[1]);
            if (c.first[0]) { EXPECT_EQ(Mat(0).GetColor("_EmissionColor"), (Color{2, 0, 0, 2})); }
            if (!c.first[1]) { EXPECT_EQ(Mat(1).GetColor("_EmissionColor"), Color::Black()); }
            Step(15);  // within the second
            EXPECT_EQ(Lamp("/Car/RedLamp"), c.second[0]);
            EXPECT_EQ(Lamp("/Car/BlueLamp"), c.second[1]);
            EXPECT_EQ(Lit(0), c.second[0]);
            EXPECT_EQ(Lit(1), c.second[1]);
            Step(7);
        }
        EXPECT_FALSE(Mat(2).HasProperty("_EmissionColor"));  // the body is left alone
    }
}

TEST_F(MenuPropsTest, ABlackLampColourKeepsEmissionOffEvenWhenOn) {
    Load(Car(R"(, "alternate": false, "redEmissionColor": [0, 0, 0, 1])"));
    Step(5);
    EXPECT_TRUE(Lamp("/Car/RedLamp"));
    EXPECT_FALSE(Lit(0));
    EXPECT_TRUE(Lit(1));
}

TEST_F(MenuPropsTest, ACarWithoutLightsOrWithAMissingLampMaterialStillFlashesTheRest) {
    // No light sources, and the blue lamp's index past the renderer's three materials.
    Load(Car(R"(, "blueMaterialIndex": 7)", false));
    Step(5);
    EXPECT_TRUE(Lit(0));
    Step(15);
    EXPECT_FALSE(Lit(0));
    EXPECT_TRUE(Lamp("/Car/RedLamp"));  // not the flasher's: never touched
    for (int i = 1; i < 3; ++i) EXPECT_FALSE(Mat(i).HasProperty("_EmissionColor"));
}

TEST_F(MenuPropsTest, HandheldCameraSwaysAroundItsPoseAndNeverAlongItsView) {
    Load(R"({"objects": [{"name": "Rig", "position": [3, 2, 1], "rotation": [0, 40, 0], "children": [
        {"name": "Cam", "position": [0, 1.5, -4], "rotation": [10, 0, 0],
         "components": [{"type": "HandheldCamera", "positionAmount": 0.1, "rotationAmount": 2}]}]}]})");
    SceneObject& cam = *Obj("/Rig/Cam");
    const Vec3 start = cam.LocalPosition();
    const Vec3 view = cam.LocalRotation() * Vec3::Forward();
    float maxOffset = 0, maxRoll = 0;
    Vec3 previous = start;
    bool moved = false;
    for (int i = 0; i < 60 * 20; ++i) {
        Step();
        const Vec3 d = cam.LocalPosition() - start;
        EXPECT_LE(std::abs(d.x), 0.1f + 1e-5f);
        EXPECT_LE(std::abs(d.y), 0.1f + 1e-5f);
        EXPECT_NEAR(d.z, 0.0f, 1e-5f);
        // The roll turns about the view: the view itself stays.
        const Vec3 v = cam.LocalRotation() * Vec3::Forward();
        EXPECT_NEAR(Vec3::Angle(v, view), 0.0f, 0.05f);
        maxRoll = std::max(maxRoll, Quat::Angle(cam.LocalRotation(), Quat::Euler(10, 0, 0)));
        maxOffset = std::max(maxOffset, d.Magnitude());
        moved = moved || (cam.LocalPosition() - previous).Magnitude() > 0;
        previous = cam.LocalPosition();
    }
    EXPECT_TRUE(moved);
    EXPECT_GT(maxOffset, 0.02f);
    EXPECT_LE(maxRoll, 2.0f + 0.01f);
    EXPECT_GT(maxRoll, 0.2f);
    // Stopped time stops the sway.
    Time::SetTimeScale(0.0f);
    const Vec3 held = cam.LocalPosition();
    Step(30);
    EXPECT_EQ(cam.LocalPosition(), held);
    Time::SetTimeScale(1.0f);
}

// A camera at (0, 1, 0) looking along +z; box A straight ahead, box B to the left behind an
// interface button, box C to the right on a layer the tap does not look at.
constexpr const char* kTapScene = R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 1, 0], "components": [{"type": "Camera"}]},
    {"name": "A", "position": [0, 1, 10], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
    {"name": "B", "position": [-7, 1, 10], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
    {"name": "C", "layer": 8, "position": [5, 1, 10], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
    {"name": "Probe", "components": [{"type": "PropsProbe"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [
        {"name": "Button", "position": [200, 360, 0], "components": [
            {"type": "RectTransform", "size": [300, 300]}, {"type": "Image"}, {"type": "Button"}]}]},
    {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
    {"name": "Taps", "components": [
        {"type": "UIBlockerDetector", "raycaster": {"ref": "/Canvas"}, "eventSystem": {"ref": "/EventSystem"}},
        {"type": "TapDetector", "tapLayer": 1, "uiDetector": {"ref": "/Taps"},
         "OnTouch": [{"target": {"ref": "/Probe"}, "component": "PropsProbe", "op": "Mark"}]}]}
]})";

TEST_F(MenuPropsTest, ANewFirstTouchOnTheTargetLayersFiresOnceAndTheInterfaceBlocksIt) {
    Load(kTapScene);
    Eng().ReplayInput(InputTimeline::Parse(R"([
        {"time": 0.2, "type": "touch", "phase": "began", "x": 640, "y": 360},
        {"time": 0.3, "type": "touch", "phase": "ended"},
        {"time": 0.5, "type": "touch", "phase": "began", "x": 640, "y": 360},
        {"time": 1.0, "type": "touch", "phase": "ended"},
        {"time": 1.2, "type": "touch", "phase": "began", "x": 1200, "y": 700},
        {"time": 1.3, "type": "touch", "phase": "began", "finger": 1, "x": 640, "y": 360},
        {"time": 1.5, "type": "touch", "phase": "ended"},
        {"time": 1.5, "type": "touch", "phase": "ended", "finger": 1},
        {"time": 1.7, "type": "touch", "phase": "began", "x": 200, "y": 360},
        {"time": 1.8, "type": "touch", "phase": "ended"},
        {"time": 2.0, "type": "touch", "phase": "began", "x": 960, "y": 360},
        {"time": 2.1, "type": "touch", "phase": "ended"}])",
                                           "taps"));
    // Box B does lie under the button: only the interface keeps the tap from it.
    RaycastHit hit;
    Step();
    ASSERT_TRUE(Physics::Raycast(Camera::Main()->ScreenPointToRay(Vec2{200, 360}), hit, 100.0f, 1));
    EXPECT_EQ(hit.collider->Object()->Name(), "B");
    StepSeconds(2.5);
    // The two taps on A, once each: not the held finger, the second finger, the button or box C.
    ASSERT_EQ(Probe().marks.size(), 2u);
    EXPECT_NEAR(Probe().marks[0], 0.2, 0.02);
    EXPECT_NEAR(Probe().marks[1], 0.5, 0.02);
}

// A floor, a volume across x = 5, and three walkers heading through it along x.
constexpr const char* kVolumeScene = R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Volume", "position": [5, 1, 0], "components": [
        {"type": "BoxCollider", "size": [1, 2, 10], "isTrigger": true}, {"type": "DestroyTrigger"}]},
    {"name": "End", "position": [10, 0, 0]},
    {"name": "Walker", "position": [0, 0, 0], "components": [
        {"type": "NavMeshAgent"}, {"type": "CapsuleCollider", "center": [0, 1, 0]},
        {"type": "NPCPatrolBehavior", "waypoints": [{"point": {"ref": "/End"}}]}]},
    {"name": "Dog", "position": [0, 0, 3], "components": [
        {"type": "NavMeshAgent"}, {"type": "CapsuleCollider", "center": [0, 1, 0]}]},
    {"name": "Pushed", "position": [0, 0, -3], "components": [
        {"type": "Rigidbody", "isKinematic": true}, {"type": "CapsuleCollider", "center": [0, 1, 0]},
        {"type": "NPCPatrolBehavior", "waypoints": [{"point": {"ref": "/End"}}]}]}
]})";

TEST_F(MenuPropsTest, OnlyAWalkingPasserByIsHiddenByTheVolume) {
    Load(kVolumeScene);
    Step();
    Obj("/Dog")->GetComponent<NavMeshAgent>()->SetDestination({10, 0, 3});
    for (int i = 0; i < 60 * 8; ++i) {
        // A passer-by without an agent, carried through the volume.
        Obj("/Pushed")->SetPosition({std::min(10.0f, i * 0.05f), 0, -3});
        Step();
    }
    EXPECT_FALSE(Obj("/Walker")->ActiveSelf());
    EXPECT_LT(Obj("/Walker")->Position().x, 6.0f);  // hidden where it walked in, not at the end
    EXPECT_TRUE(Obj("/Dog")->ActiveSelf());
    EXPECT_GT(Obj("/Dog")->Position().x, 9.0f);
    EXPECT_TRUE(Obj("/Pushed")->ActiveSelf());
}

}  // namespace
}  // namespace test
}  // namespace hp
