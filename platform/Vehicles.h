#pragma once
// The vehicle package as the scripts see it: cars on a raycast-vehicle model (wheels on springs
// under a chassis rigid body), the computer driver that follows a route, brake zones, getting in
// and out of a car, and the chase camera used while driving.
//
// A car's scene structure: the root object carries the Rigidbody, the CarController and the
// CarEnterExit; its body colliders sit below it. Triggers rely on the body collider tagged "Car"
// (or "CarAI") having the car's root as its grandparent:
//
//   PoliceCar        Rigidbody, CarController, CarEnterExit
//     Body
//       Chassis      BoxCollider, tag "Car"
//     ExitPoint, Seat, CarCamera (CarCamera + Camera), wheel visuals ...

#include <memory>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class Rigidbody;
class Collider;
class Renderer;
struct VehicleProxy;  // the host's raycast vehicle of one car

// One wheel: where its suspension hangs on the chassis and what it does.
struct WheelSettings {
    Vec3 position;  // suspension top, in the car's local space
    float radius = 0.4f;
    bool steer = false;       // turns with the steering
    bool drive = false;       // gets the engine force
    Ref<SceneObject> visual;  // optional object placed, turned and spun with the wheel
};

template <>
struct StructFields<WheelSettings> {
    static void Describe(StructBuilder<WheelSettings>& b) {
        b.Field("position", &WheelSettings::position)
            .Field("radius", &WheelSettings::radius)
            .Field("steer", &WheelSettings::steer)
            .Field("drive", &WheelSettings::drive)
            .Field("visual", &WheelSettings::visual);
    }
};

// A drivable car. The chassis is the Rigidbody on the same object; the wheels are rays with
// springs. While `isPlayerControlled` it reads the axes "Horizontal" (steering) and "Vertical"
// (throttle forward; backwards it brakes, then reverses once nearly stopped); while `isAI` its
// CarAI (or any script) feeds it through SetInput. With neither flag it rolls to a stop.
class CarController final : public SceneScript {
public:
    std::vector<WheelSettings> wheels;
    float suspensionRestLength = 0.35f;  // spring length at rest, world units
    float suspensionStiffness = 30.0f;   // per unit of chassis mass
    float dampingCompression = 2.4f;
    float dampingRelaxation = 3.2f;
    float frictionSlip = 2.0f;    // tyre grip
    float rollInfluence = 0.15f;  // 0 keeps the car from rolling in curves, 1 is physical
    float engineForce = 6000.0f;  // newtons at full throttle, shared by the driven wheels
    float reverseForce = 3000.0f;
    float brakeForce = 12000.0f;        // newtons at full brake, shared by all wheels
    float rollingResistance = 300.0f;   // newtons that slow a car nobody drives
    float maxSteerAngle = 32.0f;        // degrees at low speed
    float highSpeedSteerAngle = 10.0f;  // degrees at `maxSpeed`
    float steerSpeed = 150.0f;          // degrees a second the wheels turn
    float maxSpeed = 35.0f;             // world units a second; no engine force above it
    bool isPlayerControlled = false;    // the player drives it now
    bool isAI = false;                  // the computer drives it

    // Driver input, held until changed: throttle -1..1 (below 0 is reverse), steering -1..1
    // (positive turns right), brake 0..1.
    void SetInput(float throttle, float steering, float brake);
    float Throttle() const { return _throttle; }
    float Steering() const { return _steering; }
    float Brake() const { return _brake; }
    // Full brake and no engine for the next physics step (brake zones call it each step).
    void HoldBrake() { _brakeHeld = true; }

    Rigidbody* Body() const { return _body.Get(); }
    // Length of the chassis velocity, and its part along the car's forward axis.
    float Speed() const;
    float ForwardSpeed() const;
    float SteerAngle() const { return _steerAngle; }  // current front wheel angle, degrees
    int WheelCount() const { return static_cast<int>(wheels.size()); }
    bool WheelOnGround(int i) const;
    int WheelsOnGround() const;

    // Every car of the scene, in creation order.
    static const std::vector<CarController*>& All();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void FixedUpdate() override;
    ~CarController() override;

    VehicleProxy* Proxy() const { return _proxy.get(); }

private:
    void ReadPlayerInput();
    bool EnsureVehicle();
    void PlaceWheelVisuals();
    void Unlist();

    Ref<Rigidbody> _body;
    std::unique_ptr<VehicleProxy> _proxy;
    float _throttle = 0, _steering = 0, _brake = 0;
    float _steerAngle = 0;
    bool _brakeHeld = false;
    bool _listed = false;
};

// The computer driver of a car with the AI flag: drives through `waypoints` (or the children of
// `route`, in order) at `cruiseSpeed`, slowing for curves, and starts over at the first after the
// last when `loop` is set (else it stops there).
class CarAI final : public SceneScript {
public:
    std::vector<Ref<SceneObject>> waypoints;
    Ref<SceneObject> route;         // used when `waypoints` is empty: its children, in order
    float cruiseSpeed = 14.0f;      // on straight road, world units a second
    float cornerSpeed = 6.0f;       // through a right-angle turn
    float reachDistance = 5.0f;     // a waypoint counts as passed this close (level distance)
    float brakingDistance = 20.0f;  // how far ahead a curve is looked for
    bool loop = true;
    int currentWaypoint = 0;  // the waypoint driven to now
    int lapsCompleted = 0;    // times the last waypoint was passed

    // The speed it aims for now (0 once a route without `loop` is done).
    float TargetSpeed() const { return _targetSpeed; }
    bool Finished() const { return _finished; }

    void Start() override;
    void FixedUpdate() override;

private:
    SceneObject* Waypoint(int i) const;
    int Count() const;
    CarController* _car = nullptr;
    float _targetSpeed = 0;
    bool _finished = false;
    bool _warned = false;
};

// A trigger volume that brakes every car with the AI flag inside it, to a standstill: copied in
// front of the chased car to end the chase.
class BrakeZone final : public SceneScript {
public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

private:
    void Brake(Collider& other);
};

// Getting into and out of a car. The player's on-foot switch (the game's player get-in/get-out
// component) calls GetIn when the button "GetInOutCar" is pressed next to the car; while the
// player is inside, the car's own per-frame exit test keeps `exitAllowed` (slow enough to leave)
// and `exitBlocked` (no room at the exit point or on the other side) up to date and gets out on
// the button when allowed and not blocked.
//
// "The map follows" is a named operation: at each get-in and get-out every live script that offers
// `kFollowMessage` ("SetMainCharacter", one SceneObject* argument) is called with the car, or
// with the character on foot again. The mini-map offers it to set the character it centres on.
class CarEnterExit final : public SceneScript {
public:
    static constexpr std::string_view kFollowMessage = "SetMainCharacter";

    Ref<SceneObject> seat;       // where the character sits (the car itself when none)
    Ref<SceneObject> exitPoint;  // where the character stands after getting out
    Ref<SceneObject> carCamera;  // shown while the player drives
    Ref<SceneObject> dashboard;  // shown while the player drives
    float reach = 3.0f;          // the player can get in this close to the exit point
    float maxExitSpeed = 2.0f;   // world units a second; faster and the exit is refused
    // Only onto something solid underfoot: a boat's exit spot over open water counts as blocked.
    bool exitOnGround = false;
    bool isPlayerIn = false;
    bool exitAllowed = false;
    bool exitBlocked = false;

    // Puts `player` into the car: attached to the seat, hidden, not colliding, its motor and
    // on-foot controls off (`onFootSwitch` is disabled now and enabled again at the get-out); the car's
    // camera, control and dashboard on; the map follows the car; "get_in_car" recorded.
    void GetIn(SceneObject& player, Component* onFootSwitch = nullptr);
    // The player out: flag cleared, "get_out_car" recorded, the character placed upright at the
    // exit point, shown, solid and controllable, the car's camera, control and dashboard off,
    // the map back on the player. The exit flags are left to the caller to clear.
    void GetOut();

    CarController* Car() const { return _car.Get(); }
    SceneObject* Player() const { return _player.Get(); }
    // Where the character would stand now (the exit point, or beside the car without one).
    Vec3 ExitPosition() const;
    // The level distance from `position` to the exit point: what `reach` is tested against.
    float DistanceTo(Vec3 position) const;

    // Every enter/exit component of the scene, in creation order.
    static const std::vector<CarEnterExit*>& All();
    // The nearest car within reach of `position` that nobody is in; none when none is.
    static CarEnterExit* NearestInReach(Vec3 position);

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    ~CarEnterExit() override;

private:
    bool ExitClear(Vec3 position) const;
    void GetOutAt(Vec3 position);
    void SetPlayerParts(SceneObject& player, bool onFoot);
    void Unlist();

    Ref<CarController> _car;
    Ref<SceneObject> _player;
    Ref<SceneObject> _playerParent;
    Ref<Component> _onFootSwitch;
    std::vector<Ref<Component>> _switchedOff;  // what GetIn disabled on the player
    uint64_t _enteredFrame = 0;
    bool _listed = false;
};

// The camera behind a driven car: follows `target` (the car) at `distance` behind and `height`
// above, turning with its heading, smoothed; snaps into place whenever it is switched on.
class CarCamera final : public SceneScript {
public:
    Ref<SceneObject> target;
    float distance = 7.0f;
    float height = 2.6f;
    float lookHeight = 1.0f;   // the point looked at, above the car's position
    float followSpeed = 6.0f;  // 1/s: how fast the position catches up
    float turnSpeed = 4.0f;    // 1/s: how fast the heading catches up

    void OnEnable() override;
    void LateUpdate() override;

private:
    void Place(float t);
    Vec3 _pos;
    float _yaw = 0;
};

}  // namespace hp
