// Cars on flat ground: driving by the axes, the computer driver on a route loop, brake zones,
// getting in and out, and the chase camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "NewScripts/PlayerEnterExit.h"
#include "host/input/InputBackend.h"
#include "host/input/InputState.h"
#include "host/input/InputSystem.h"
#include "host/physics/PhysicsWorld.h"
#include "platform/CharacterMotor.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Vehicles.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Button presses and axis values handed to the frame's input at the next sampling, so a press
// reads as "down" in exactly one frame.
class QueuedInput final : public InputBackend {
public:
    void Press(std::string name) { _presses.push_back(std::move(name)); }
    void Sample(uint64_t, double, InputState& state) override {
        for (auto& n : _releases) state.SetButton(n, false);
        _releases.clear();
        for (auto& n : _presses) {
            state.SetButton(n, true);
            _releases.push_back(n);
        }
        _presses.clear();
    }

private:
    std::deque<std::string> _presses, _releases;
};

float Yaw(const SceneObject& o) {
    const Vec3 f = o.Forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
}

const char* kGround = R"({ "name": "Ground", "position": [0, -0.5, 0], "scale": [400, 1, 400],
                           "components": [ { "type": "BoxCollider" } ] })";

class VehicleTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (!Rt().GetSystem<PhysicsWorld>()) Eng().Own(std::make_unique<PhysicsWorld>());
        InputState::Get().Reset();
        _inputSystem = std::make_unique<InputSystem>(Rt());
        _inputSystem->AddBackend(&_input);
    }
    void TearDown() override {
        _inputSystem.reset();
        InputState::Get().Reset();
        SceneFixture::TearDown();
    }
    // A scene of flat ground and the given objects (JSON texts, comma separated).
    void LoadWith(const std::string& objects) {
        Load(std::string(R"({ "name": "test", "objects": [ )") + kGround + ", " + objects + " ] }");
    }
    void Axis(const char* name, float v) { InputState::Get().SetAxis(name, v); }
    void Press(const char* button) { _input.Press(button); }
    CarController* Car(const char* path) { return Obj(path)->GetComponent<CarController>(); }

    QueuedInput _input;
    std::unique_ptr<InputSystem> _inputSystem;
};

TEST_F(VehicleTest, CarSettlesOnItsWheelsAndStaysPut) {
    LoadWith(R"({ "prefab": "PoliceCar", "name": "Car", "position": [0, 0.3, 0] })");
    StepSeconds(2.0);
    CarController* car = Car("/Car");
    EXPECT_EQ(car->WheelsOnGround(), 4);
    EXPECT_LT(car->Speed(), 0.05f);
    const float y = Obj("/Car")->Position().y;
    // Resting on the springs: the chassis box is clear of the ground, the car level.
    EXPECT_GT(y, 0.0f);
    EXPECT_LT(y, 0.4f);
    EXPECT_NEAR(Obj("/Car")->Up().y, 1.0f, 1e-3f);
    StepSeconds(2.0);
    EXPECT_NEAR(Obj("/Car")->Position().y, y, 0.01f);
    EXPECT_NEAR(Obj("/Car")->Position().z, 0.0f, 0.05f);
}

// In the keypad layout the joystick is hidden: its four buttons drive and steer the car, and held
// with the keyboard's axis they push no harder than the axis alone.
TEST_F(VehicleTest, TheKeypadButtonsDriveAndSteerTheCar) {
    LoadWith(R"({ "prefab": "PoliceCar", "name": "Car", "position": [0, 0.3, 0],
                  "components": [ { "type": "CarController", "isPlayerControlled": true } ] })");
    StepSeconds(1.0);
    SceneObject* obj = Obj("/Car");
    CarController* car = Car("/Car");
    InputState::Get().SetButton("Up", true);
    StepSeconds(1.5);
    EXPECT_GT(car->ForwardSpeed(), 3.0f);
    InputState::Get().SetButton("Right", true);
    StepSeconds(1.0);
    EXPECT_GT(Yaw(*obj), 10.0f);
    InputState::Get().SetButton("Right", false);
    InputState::Get().SetButton("Up", false);
    InputState::Get().SetButton("Down", true);
    StepSeconds(1.5);
    EXPECT_LT(car->ForwardSpeed(), 0.5f);
    InputState::Get().SetButton("Down", false);

    // Button and axis together: no more throttle than full.
    LoadWith(R"({ "prefab": "PoliceCar", "name": "Car", "position": [0, 0.3, 0],
                  "components": [ { "type": "CarController", "isPlayerControlled": true } ] })");
    StepSeconds(1.0);
    Axis("Vertical", 1);
    StepSeconds(1.0);
    const float axisOnly = Car("/Car")->ForwardSpeed();
    Axis("Vertical", 0);
    LoadWith(R"({ "prefab": "PoliceCar", "name": "Car", "position": [0, 0.3, 0],
                  "components": [ { "type": "CarController", "isPlayerControlled": true } ] })");
    StepSeconds(1.0);
    Axis("Vertical", 1);
    InputState::Get().SetButton("Up", true);
    StepSeconds(1.0);
    EXPECT_NEAR(Car("/Car")->ForwardSpeed(), axisOnly, 0.05f * axisOnly);
    InputState::Get().SetButton("Up", false);
    Axis("Vertical", 0);
}

TEST_F(VehicleTest, ThrottleSteeringAndBrakeFromTheAxes) {
    LoadWith(R"({ "prefab": "PoliceCar", "name": "Car", "position": [0, 0.3, 0],
                  "components": [ { "type": "CarController", "isPlayerControlled": true } ] })");
    StepSeconds(1.0);
    SceneObject* obj = Obj("/Car");
    CarController* car = Car("/Car");

    // Full throttle straight ahead: about engine force / mass, less grip losses.
    Axis("Vertical", 1);
    StepSeconds(2.0);
    const float v2 = car->ForwardSpeed();
    const float a = 6500.0f / 1300.0f;
    EXPECT_GT(v2, 0.6f * a * 2.0f);
    EXPECT_LT(v2, 1.05f * a * 2.0f);
    EXPECT_GT(obj->Position().z, 4.0f);
    EXPECT_NEAR(obj->Position().x, 0.0f, 0.2f);
    EXPECT_NEAR(Yaw(*obj), 0.0f, 1.0f);

    // Steering right turns the car clockwise seen from above, to +x.
    Axis("Horizontal", 1);
    StepSeconds(1.5);
    EXPECT_GT(Yaw(*obj), 20.0f);
    EXPECT_GT(obj->Position().x, 1.0f);
    EXPECT_GT(car->SteerAngle(), 5.0f);
    EXPECT_NEAR(obj->Up().y, 1.0f, 0.1f);  // still on its wheels

    // And left turns it back.
    const float yawRight = Yaw(*obj);
    Axis("Horizontal", -1);
    StepSeconds(1.5);
    EXPECT_LT(Yaw(*obj), yawRight - 20.0f);

    // Pulling back brakes to a standstill, quickly, without reversing at once.
    Axis("Horizontal", 0);
    StepSeconds(1.0);
    const float before = car->ForwardSpeed();
    ASSERT_GT(before, 8.0f);
    Axis("Vertical", -1);
    int frames = 0;
    while (car->ForwardSpeed() > 0.5f && frames < 600) {
        Step();
        ++frames;
    }
    const float seconds = static_cast<float>(frames) / 60.0f;
    EXPECT_LT(seconds, before / 5.0f);   // better than 5 m/s²
    EXPECT_GT(seconds, before / 15.0f);  // but not a wall
    // Held further, the same pull reverses.
    StepSeconds(2.0);
    EXPECT_LT(car->ForwardSpeed(), -1.0f);
}

TEST_F(VehicleTest, TopSpeedAndParkingBrake) {
    LoadWith(R"({ "prefab": "PoliceCar", "name": "Car", "position": [0, 0.3, 0],
                  "components": [ { "type": "CarController", "isPlayerControlled": true, "maxSpeed": 8 } ] })");
    CarController* car = Car("/Car");
    Axis("Vertical", 1);
    StepSeconds(8.0);
    EXPECT_NEAR(car->ForwardSpeed(), 8.0f, 0.6f);
    // Nobody at the wheel: the car stops by itself and stays.
    car->isPlayerControlled = false;
    StepSeconds(3.0);
    EXPECT_LT(car->Speed(), 0.1f);
}

// A square road loop driven clockwise, 60 by 80, and the chased car at its start.
const char* kLoop = R"(
    { "name": "Route", "children": [
        { "name": "W0", "position": [0, 0, 80] }, { "name": "W1", "position": [60, 0, 80] },
        { "name": "W2", "position": [60, 0, 0] }, { "name": "W3", "position": [0, 0, 0] } ] },
    { "prefab": "ChasedCar", "name": "Chased", "position": [0, 0.3, 5],
      "components": [ { "type": "CarController" }, { "type": "CarAI", "route": { "ref": "/Route" } } ] },
    { "name": "BrakeZoneTemplate", "active": false, "scale": [30, 4, 30],
      "components": [ { "type": "BoxCollider", "isTrigger": true }, { "type": "BrakeZone" } ] })";

// Distance from a point to the loop's edges, on the ground.
float OffRoad(Vec3 p) {
    const Vec3 c[4] = {{0, 0, 80}, {60, 0, 80}, {60, 0, 0}, {0, 0, 0}};
    float best = 1e9f;
    for (int i = 0; i < 4; ++i) {
        const Vec3 a = c[i], b = c[(i + 1) % 4];
        const Vec3 ab = b - a, q{p.x, 0, p.z};
        const float t = mathf::Clamp01(Vec3::Dot(q - a, ab) / ab.SqrMagnitude());
        best = std::min(best, Vec3::Distance(q, a + ab * t));
    }
    return best;
}

TEST_F(VehicleTest, ComputerDriverCompletesTheLoopSlowingForCorners) {
    LoadWith(kLoop);
    SceneObject* obj = Obj("/Chased");
    CarController* car = Car("/Chased");
    CarAI* ai = obj->GetComponent<CarAI>();
    ASSERT_TRUE(car->isAI);
    float worstOffRoad = 0, fastest = 0, slowestAtCorner = 1e9f;
    int frames = 0;
    // One lap is 280 units; at 14 a second with four corners it takes well under 40 seconds.
    while (ai->lapsCompleted < 1 && frames < 60 * 40) {
        Step();
        ++frames;
        if (frames > 60 * 2) worstOffRoad = std::max(worstOffRoad, OffRoad(obj->Position()));
        fastest = std::max(fastest, car->Speed());
        const Vec3 p = obj->Position();
        if (std::fabs(p.x - 60) < 3 && std::fabs(p.z - 80) < 3)
            slowestAtCorner = std::min(slowestAtCorner, car->Speed());
    }
    EXPECT_EQ(ai->lapsCompleted, 1) << "after " << frames / 60.0f << " s";
    EXPECT_LT(worstOffRoad, 5.0f);
    EXPECT_LT(fastest, ai->cruiseSpeed + 1.5f);
    EXPECT_GT(fastest, ai->cruiseSpeed - 1.5f);
    EXPECT_LT(slowestAtCorner, ai->cornerSpeed + 2.0f);
    EXPECT_NEAR(obj->Up().y, 1.0f, 0.05f);
    // It goes round again.
    StepSeconds(8.0);
    EXPECT_GT(car->Speed(), 4.0f);
    EXPECT_EQ(ai->lapsCompleted, 1);
}

TEST_F(VehicleTest, BrakeZoneCopiedAtTheChasedCarStopsItInside) {
    LoadWith(kLoop);
    SceneObject* obj = Obj("/Chased");
    CarController* car = Car("/Chased");
    StepSeconds(5.0);
    ASSERT_GT(car->Speed(), 10.0f);
    SceneObject* zone =
        Scene::Instantiate(*Obj("/BrakeZoneTemplate"), obj->Position(), Quat::Identity(), nullptr);
    zone->SetActive(true);
    StepSeconds(3.0);
    EXPECT_LT(car->Speed(), 0.2f);
    const Bounds b = zone->GetComponent<Collider>()->GetBounds();
    EXPECT_TRUE(b.Contains(obj->Position()));
    // It stays stopped while the driver still wants to go.
    StepSeconds(3.0);
    EXPECT_LT(car->Speed(), 0.2f);
    EXPECT_GT(obj->GetComponent<CarAI>()->TargetSpeed(), 0.0f);
    // A car the player drives goes through.
    car->isAI = false;
    car->isPlayerControlled = true;
    Axis("Vertical", 1);
    StepSeconds(2.0);
    EXPECT_GT(car->Speed(), 5.0f);
}

TEST_F(VehicleTest, RouteWithoutLoopEndsStoppedAtTheLastWaypoint) {
    LoadWith(R"({ "name": "A", "position": [0, 0, 40] }, { "name": "B", "position": [0, 0, 90] },
                { "prefab": "ChasedCar", "name": "Chased", "position": [0, 0.3, 0],
                  "components": [ { "type": "CarController" },
                                  { "type": "CarAI", "waypoints": [ { "ref": "/A" }, { "ref": "/B" } ], "loop": false } ] })");
    SceneObject* obj = Obj("/Chased");
    CarAI* ai = obj->GetComponent<CarAI>();
    StepSeconds(20.0);
    EXPECT_TRUE(ai->Finished());
    EXPECT_EQ(ai->lapsCompleted, 1);
    EXPECT_LT(Car("/Chased")->Speed(), 0.2f);
    EXPECT_NEAR(obj->Position().z, 90.0f, ai->reachDistance + 1.0f);
}

TEST_F(VehicleTest, ComputerDriverWithoutWaypointsStaysAndSaysSo) {
    LoadWith(R"({ "prefab": "ChasedCar", "name": "Chased", "position": [0, 0.3, 0],
                  "components": [ { "type": "CarController" }, { "type": "CarAI" } ] })");
    StepSeconds(2.0);
    EXPECT_LT(Car("/Chased")->Speed(), 0.1f);
    int warnings = 0;
    for (auto& l : Logs()) warnings += l.find("no waypoints") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

// A stand-in for the mini-map: it records what it is told to follow.
class MapFollower : public SceneScript {
public:
    Ref<SceneObject> followed;
    int calls = 0;
    void SetMainCharacter(SceneObject* o) {
        followed = o;
        ++calls;
    }
};
HP_REGISTER(MapFollower, "TestMapFollower") { t.Op("SetMainCharacter", &MapFollower::SetMainCharacter); }

// The control panels (the car's shown and the on-foot one hidden, so the on-foot switch has to
// set them), the map, the police car at the origin facing +z, and the player beside its door.
// The player comes after the car, so the car's exit test runs before the player's get-in test
// within a frame.
std::string OnFootScene(const std::string& playerPos = "[-2.4, 0, 0.2]", const std::string& extra = "",
                        const std::string& switchFields = "") {
    return std::string(R"(
    { "name": "Controls", "components": [ { "type": "GameController",
        "carControls": { "ref": "/Controls/Car" }, "tpsControls": { "ref": "/Controls/Tps" },
        "buttonGetInOutCar": { "ref": "/Controls/GetInOut" } } ],
      "children": [ { "name": "Car" }, { "name": "Tps", "active": false }, { "name": "GetInOut" },
                    { "name": "Dashboard", "active": false } ] },
    { "name": "Map", "components": [ { "type": "TestMapFollower" } ] },
    { "prefab": "PoliceCar", "name": "Police", "position": [0, 0.3, 0],
      "components": [ { "type": "CarEnterExit", "dashboard": { "ref": "/Controls/Dashboard" } } ] },
    { "name": "Player", "tag": "Player", "position": )") +
           playerPos + R"(,
      "components": [ { "type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.35, "height": 2 },
                      { "type": "CharacterMotor" }, { "type": "PlayerEnterExit" )" +
           switchFields + R"( } ],
      "children": [ { "name": "Body", "components": [ { "type": "MeshRenderer", "mesh": "capsule" } ] } ] })" +
           extra;
}

class GetInOutTest : public VehicleTest {
protected:
    // Found by its tag: in the car it is not at the scene root.
    SceneObject* Player() { return Scene::FindWithTag("Player"); }
    CarEnterExit* Door() { return Obj("/Police")->GetComponent<CarEnterExit>(); }
    MapFollower* Map() { return Obj("/Map")->GetComponent<MapFollower>(); }
    // A fresh game for the next case of a table.
    void Restart() {
        TearDown();
        ClearTrace();
        SetUp();
    }
    bool Shown(const char* panel) { return Obj(std::string("/Controls/") + panel)->ActiveSelf(); }
    int Count(const char* event) {
        auto ev = AnalyticsEvents();
        return static_cast<int>(std::count(ev.begin(), ev.end(), event));
    }
    void PressAndStep(int frames = 1) {
        Press("GetInOutCar");
        Step(frames);
    }
    // What getting in switches off (the character's looks, body, motor and on-foot switch, the
    // on-foot panel) and on (the car's camera and dashboard, its player control, the car
    // panel), and getting out the other way round.
    void ExpectOnFoot(SceneObject& player, bool onFoot) {
        EXPECT_EQ(player.Find("Body")->GetComponent<Renderer>()->Enabled(), onFoot);
        EXPECT_EQ(player.GetComponent<Collider>()->Enabled(), onFoot);
        EXPECT_EQ(player.GetComponent<CharacterMotor>()->Enabled(), onFoot);
        EXPECT_EQ(player.GetComponent<PlayerEnterExit>()->Enabled(), onFoot);
        EXPECT_EQ(Obj("/Police/CarCamera")->ActiveSelf(), !onFoot);
        EXPECT_EQ(Shown("Dashboard"), !onFoot);
        EXPECT_EQ(Car("/Police")->isPlayerControlled, !onFoot);
        EXPECT_EQ(Shown("Tps"), onFoot);
        EXPECT_EQ(Shown("Car"), !onFoot);
    }
    // Brakes to a standstill and lets go of the pedals.
    void StopTheCar() {
        Axis("Vertical", -1);
        for (int i = 0; i < 600 && Car("/Police")->ForwardSpeed() > 0.3f; ++i) Step();
        Axis("Vertical", 0);
        StepSeconds(1.0);
    }
};

TEST_F(GetInOutTest, GettingInHidesTheCharacterInTheSeatAndHandsTheControlsToTheCar) {
    LoadWith(OnFootScene());
    Step(3);
    SceneObject* player = Player();
    CarEnterExit* door = Door();
    // On foot: the on-foot panel, and the get-in button while the car is in reach.
    ExpectOnFoot(*player, true);
    EXPECT_TRUE(Shown("GetInOut"));
    EXPECT_EQ(Count("get_in_car"), 0);

    PressAndStep();
    ASSERT_TRUE(door->isPlayerIn);
    EXPECT_EQ(Count("get_in_car"), 1);
    EXPECT_EQ(player->Parent(), Obj("/Police/Seat"));
    EXPECT_LT(Vec3::Distance(player->Position(), Obj("/Police/Seat")->Position()), 1e-3f);
    ExpectOnFoot(*player, false);
    EXPECT_EQ(Map()->followed.Get(), Obj("/Police"));

    // The car drives off with the character in its seat, and the character's body does not
    // drag on it.
    Axis("Vertical", 1);
    StepSeconds(2.0);
    EXPECT_GT(Obj("/Police")->Position().z, 6.0f);
    EXPECT_LT(Vec3::Distance(player->Position(), Obj("/Police/Seat")->Position()), 1e-3f);
    EXPECT_TRUE(door->isPlayerIn);
    EXPECT_EQ(Count("get_in_car"), 1);
}

TEST_F(GetInOutTest, GettingOutStandsTheCharacterAtTheDoorAndGivesTheControlsBack) {
    LoadWith(OnFootScene());
    Step(3);
    SceneObject* player = Player();
    CarEnterExit* door = Door();
    PressAndStep();
    ASSERT_TRUE(door->isPlayerIn);
    // Drive a little way and turn, so the exit point is not where the player got in.
    Axis("Vertical", 1);
    Axis("Horizontal", 1);
    StepSeconds(2.0);
    Axis("Horizontal", 0);
    StopTheCar();
    ASSERT_TRUE(door->exitAllowed);
    ASSERT_FALSE(door->exitBlocked);
    const Vec3 exitAt = Obj("/Police/ExitPoint")->Position();
    ASSERT_GT(Vec3::Distance(exitAt, Vec3{-2.4f, 0, 0.2f}), 3.0f);

    PressAndStep();
    EXPECT_FALSE(door->isPlayerIn);
    const auto events = AnalyticsEvents();
    ASSERT_EQ(Count("get_out_car"), 1);
    EXPECT_LT(std::find(events.begin(), events.end(), "get_in_car"),
              std::find(events.begin(), events.end(), "get_out_car"));
    EXPECT_EQ(player->Parent(), nullptr);
    EXPECT_LT(
        Vec3::Distance(Vec3{player->Position().x, 0, player->Position().z}, Vec3{exitAt.x, 0, exitAt.z}),
        0.1f);
    EXPECT_NEAR(player->Up().y, 1.0f, 1e-4f);
    ExpectOnFoot(*player, true);
    EXPECT_EQ(Map()->followed.Get(), player);
    EXPECT_FALSE(door->exitAllowed);
    EXPECT_FALSE(door->exitBlocked);

    // The press that got the player out did not get them back in, and the character stands on
    // the ground again, solid.
    StepSeconds(1.0);
    EXPECT_FALSE(door->isPlayerIn);
    EXPECT_EQ(Count("get_in_car"), 1);
    EXPECT_NEAR(player->Position().y, 0.0f, 0.1f);
    EXPECT_TRUE(player->GetComponent<CharacterMotor>()->IsGrounded());
    // And the button gets the player in again.
    PressAndStep();
    EXPECT_TRUE(door->isPlayerIn);
    EXPECT_EQ(Count("get_in_car"), 2);
}

TEST_F(GetInOutTest, ExitIsRefusedWhileTheCarIsFast) {
    LoadWith(OnFootScene());
    Step(3);
    CarEnterExit* door = Door();
    PressAndStep();
    ASSERT_TRUE(door->isPlayerIn);
    Axis("Vertical", 1);
    StepSeconds(1.0);
    ASSERT_GT(Car("/Police")->Speed(), door->maxExitSpeed + 1.0f);
    EXPECT_FALSE(door->exitAllowed);
    for (int i = 0; i < 3; ++i) PressAndStep(10);
    EXPECT_TRUE(door->isPlayerIn);
    EXPECT_EQ(Count("get_out_car"), 0);
    EXPECT_EQ(Player()->Parent(), Obj("/Police/Seat"));
    // Slow enough again, the same button lets the player out.
    StopTheCar();
    EXPECT_TRUE(door->exitAllowed);
    PressAndStep();
    EXPECT_FALSE(door->isPlayerIn);
    EXPECT_EQ(Count("get_out_car"), 1);
}

TEST_F(GetInOutTest, AWallAtTheDoorSendsThePlayerOutOfTheOtherSideAndWallsOnBothBlockTheExit) {
    struct Case {
        const char* name;
        const char* walls;
        bool blocked;
    };
    const char* left = R"(, { "name": "WallL", "position": [-1.75, 1.5, 0], "scale": [0.4, 3, 6],
                              "components": [ { "type": "BoxCollider" } ] })";
    const char* right = R"(, { "name": "WallR", "position": [1.75, 1.5, 0], "scale": [0.4, 3, 6],
                               "components": [ { "type": "BoxCollider" } ] })";
    const Case cases[] = {{"driver's side walled", left, false}, {"both sides walled", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) Restart();
        const std::string walls = c.blocked ? std::string(left) + right : std::string(c.walls);
        // In front of the bonnet: the doors are walled.
        LoadWith(OnFootScene("[0, 0, 2.9]", walls));
        StepSeconds(1.0);
        CarEnterExit* door = Door();
        PressAndStep();
        ASSERT_TRUE(door->isPlayerIn);
        Step(2);
        EXPECT_TRUE(door->exitAllowed);
        EXPECT_EQ(door->exitBlocked, c.blocked);
        PressAndStep();
        EXPECT_EQ(door->isPlayerIn, c.blocked);
        EXPECT_EQ(Count("get_out_car"), c.blocked ? 0 : 1);
        // Out on the passenger's side, clear of the wall.
        if (!c.blocked) { EXPECT_GT(Player()->Position().x, 1.2f); }
    }
}

TEST_F(GetInOutTest, ABoatLetsThePlayerOffOnlyWhereThereIsFootingBeside) {
    // Everything stands 5 units up, so the ground far below counts as open water. The player
    // waits on a quay behind the boat; the pier, when there is one, lies on the boat's right.
    const char* pier = R"(, { "name": "Pier", "position": [4.5, 4.5, 0], "scale": [3, 1, 8],
                              "components": [ { "type": "BoxCollider" } ] })";
    const std::string boat = R"(
    { "name": "Controls", "components": [ { "type": "GameController",
        "buttonGetInOutCar": { "ref": "/Controls/GetInOut" } } ],
      "children": [ { "name": "GetInOut" } ] },
    { "name": "Quay", "position": [0, 4.5, -6], "scale": [8, 1, 4], "components": [ { "type": "BoxCollider" } ] },
    { "name": "Boat", "position": [0, 5, 0],
      "components": [ { "type": "BoxCollider", "size": [2, 1, 6] },
                      { "type": "CarEnterExit", "exitPoint": { "ref": "ExitPoint" }, "reach": 6,
                        "exitOnGround": true } ],
      "children": [ { "name": "ExitPoint", "position": [-3, 0.5, 0] } ] },
    { "name": "Player", "tag": "Player", "position": [0, 5, -5],
      "components": [ { "type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.35, "height": 2 },
                      { "type": "CharacterMotor" }, { "type": "PlayerEnterExit" } ] })";
    for (bool withPier : {false, true}) {
        SCOPED_TRACE(withPier ? "a pier on the right" : "open water on both sides");
        if (withPier) Restart();
        LoadWith(boat + (withPier ? pier : ""));
        StepSeconds(0.5);
        CarEnterExit* door = Obj("/Boat")->GetComponent<CarEnterExit>();
        PressAndStep();
        ASSERT_TRUE(door->isPlayerIn);
        Step(2);
        EXPECT_EQ(door->exitBlocked, !withPier);
        PressAndStep();
        EXPECT_EQ(door->isPlayerIn, !withPier);
        if (withPier) {
            EXPECT_GT(Player()->Position().x, 2.5f) << "out on the pier's side";
            EXPECT_NEAR(Player()->Position().y, 5.5f, 0.1f);
        }
    }
}

TEST_F(GetInOutTest, TheButtonOnlyOffersCarsInReachThatThePlayerMayTake) {
    struct Case {
        const char* name;
        std::string playerPos;
        std::string switchFields;
        bool computerDrives;
        bool getsIn;
        bool buttonShown;
    };
    const Case cases[] = {
        {"at the door", "[-2.4, 0, 0.2]", "", false, true, true},
        {"ten units away", "[-10, 0, 0.2]", "", false, false, false},
        {"at the door of the computer's car", "[-2.4, 0, 0.2]", "", true, false, false},
        // Keyboard layout: no on-screen button is offered, the key still works.
        {"at the door, keyboard layout", "[-2.4, 0, 0.2]", R"(, "mobileLayout": false)", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) Restart();
        LoadWith(OnFootScene(c.playerPos, "", c.switchFields));
        Car("/Police")->isAI = c.computerDrives;
        Obj("/Controls/GetInOut")->SetActive(false);
        Step(3);
        EXPECT_EQ(Shown("GetInOut"), c.buttonShown);
        PressAndStep();
        EXPECT_EQ(Door()->isPlayerIn, c.getsIn);
        EXPECT_EQ(Count("get_in_car"), c.getsIn ? 1 : 0);
    }
}

// The road-loop scene played from its timeline, as `harbor-patrol --input` plays it: the player
// gets into the police car, follows the chased car once round the loop and gets out.
class RoadLoopLapTest : public SceneFixture {
protected:
    RoadLoopLapTest() { _options.inputFile = HP_TEST_DATA "/road_loop/lap.json"; }
};

TEST_F(RoadLoopLapTest, ThePoliceCarFollowsTheChasedCarRoundTheLoopAndThePlayerGetsOut) {
    Rt().LoadSceneNow("road-loop");
    SceneObject* police = Obj("/PoliceCar");
    SceneObject* chased = Obj("/ChasedCar");
    CarEnterExit* door = police->GetComponent<CarEnterExit>();
    const Vec3 corners[4] = {{0, 0, 80}, {60, 0, 80}, {60, 0, 0}, {0, 0, 0}};
    int policeAt[4] = {-1, -1, -1, -1}, chasedAt[4] = {-1, -1, -1, -1};
    float closest = 1e9f, worstOffRoad = 0;
    bool wasIn = false;
    auto level = [](Vec3 a, Vec3 b) { return Vec3::Distance(Vec3{a.x, 0, a.z}, Vec3{b.x, 0, b.z}); };
    for (int f = 1; f <= 2100; ++f) {
        Step();
        wasIn = wasIn || door->isPlayerIn;
        // The police car starts next to the last corner: count corners once it has left.
        for (int i = 0; i < 4 && f > 180; ++i) {
            if (policeAt[i] < 0 && level(police->Position(), corners[i]) < 6) policeAt[i] = f;
            if (chasedAt[i] < 0 && level(chased->Position(), corners[i]) < 6) chasedAt[i] = f;
        }
        if (door->isPlayerIn) {
            closest = std::min(closest, level(police->Position(), chased->Position()));
            worstOffRoad = std::max(worstOffRoad, OffRoad(police->Position()));
        }
    }
    ASSERT_TRUE(wasIn);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(policeAt[i], 0) << "the police car never reached this corner";
        EXPECT_GE(chasedAt[i], 0);
        EXPECT_LT(chasedAt[i], policeAt[i]) << "the chased car leads";
    }
    EXPECT_GT(closest, 5.0f) << "the police car ran into the chased car";
    EXPECT_LT(worstOffRoad, 4.0f);
    // Back on the west side of the loop, stopped, the player standing at the door.
    EXPECT_FALSE(door->isPlayerIn);
    EXPECT_LT(police->GetComponent<CarController>()->Speed(), 0.1f);
    EXPECT_NEAR(police->Position().x, 0.0f, 4.0f);
    EXPECT_GT(police->Position().z, 5.0f);
    EXPECT_LT(police->Position().z, 30.0f);
    SceneObject* player = Scene::FindWithTag("Player");
    EXPECT_EQ(player->Parent(), nullptr);
    EXPECT_LT(level(player->Position(), police->GetComponent<CarEnterExit>()->ExitPosition()), 0.5f);
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"get_in_car", "get_out_car"}));
}

}  // namespace
}  // namespace hp::test
