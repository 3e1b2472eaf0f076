// Cars on flat ground: driving by the axes, the computer driver on a route loop, brake zones,
// getting in and out, and the chase camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "host/input/InputBackend.h"
#include "host/input/InputState.h"
#include "host/input/InputSystem.h"
#include "host/physics/PhysicsWorld.h"
#include "platform/Physics.h"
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

}  // namespace
}  // namespace hp::test
