#include <algorithm>
#include <cmath>

#include "host/physics/BodyProxy.h"
#include "host/vehicles/VehicleProxy.h"
#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/Vehicles.h"

namespace hp {
namespace {

std::vector<CarController*>& Cars() {
    static std::vector<CarController*> v;
    return v;
}

}  // namespace

HP_REGISTER(CarController, "CarController") {
    t.Field("wheels", &CarController::wheels)
        .Field("suspensionRestLength", &CarController::suspensionRestLength)
        .Field("suspensionStiffness", &CarController::suspensionStiffness)
        .Field("dampingCompression", &CarController::dampingCompression)
        .Field("dampingRelaxation", &CarController::dampingRelaxation)
        .Field("frictionSlip", &CarController::frictionSlip)
        .Field("rollInfluence", &CarController::rollInfluence)
        .Field("engineForce", &CarController::engineForce)
        .Field("reverseForce", &CarController::reverseForce)
        .Field("brakeForce", &CarController::brakeForce)
        .Field("rollingResistance", &CarController::rollingResistance)
        .Field("maxSteerAngle", &CarController::maxSteerAngle)
        .Field("highSpeedSteerAngle", &CarController::highSpeedSteerAngle)
        .Field("steerSpeed", &CarController::steerSpeed)
        .Field("maxSpeed", &CarController::maxSpeed)
        .Field("isPlayerControlled", &CarController::isPlayerControlled)
        .Field("isAI", &CarController::isAI);
}

CarController::~CarController() { Unlist(); }

void CarController::Awake() {
    _body = GetComponent<Rigidbody>();
    if (!_listed) {
        Cars().push_back(this);
        _listed = true;
    }
}

void CarController::Unlist() {
    if (!_listed) return;
    std::erase(Cars(), this);
    _listed = false;
}

void CarController::OnEnable() {}

void CarController::OnDisable() {
    // A switched-off car keeps no stale driver input for when it comes back.
    _throttle = _steering = _brake = 0;
    _brakeHeld = false;
}

void CarController::OnDestroy() {
    Unlist();
    _proxy.reset();
}

const std::vector<CarController*>& CarController::All() { return Cars(); }

void CarController::SetInput(float throttle, float steering, float brake) {
    _throttle = mathf::Clamp(throttle, -1.0f, 1.0f);
    _steering = mathf::Clamp(steering, -1.0f, 1.0f);
    _brake = mathf::Clamp01(brake);
}

float CarController::Speed() const {
    Rigidbody* rb = _body.Get();
    return rb ? rb->Velocity().Magnitude() : 0.0f;
}

float CarController::ForwardSpeed() const {
    Rigidbody* rb = _body.Get();
    return rb ? Vec3::Dot(rb->Velocity(), Transform().Forward()) : 0.0f;
}

bool CarController::WheelOnGround(int i) const {
    if (!_proxy || !_proxy->vehicle || i < 0 || i >= _proxy->vehicle->getNumWheels()) return false;
    return _proxy->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact;
}

int CarController::WheelsOnGround() const {
    int n = 0;
    for (int i = 0; i < WheelCount(); ++i) n += WheelOnGround(i) ? 1 : 0;
    return n;
}

// Builds the Bullet vehicle on the chassis body, or rebuilds it when the body or its centre of
// mass changed (a re-enabled Rigidbody gets a new Bullet body). False while there is no body.
bool CarController::EnsureVehicle() {
    Rigidbody* rb = _body.Get();
    if (!rb) rb = (_body = GetComponent<Rigidbody>()).Get();
    BodyProxy* bp = rb ? rb->Proxy() : nullptr;
    if (!bp || !bp->body || !bp->inBullet || wheels.empty()) {
        _proxy.reset();
        return false;
    }
    btRigidBody* chassis = bp->body.get();
    if (_proxy && _proxy->chassis == chassis && _proxy->com == bp->com && _proxy->wheelCount == wheels.size())
        return true;

    _proxy = std::make_unique<VehicleProxy>(*rb);
    VehicleProxy& p = *_proxy;
    p.chassis = chassis;
    p.com = bp->com;
    p.wheelCount = wheels.size();
    p.spin.assign(wheels.size(), 0.0f);
    p.placed.assign(wheels.size(), {});
    p.vehicle = std::make_unique<btRaycastVehicle>(p.tuning, chassis, &p.raycaster);
    // Our axes: x right, y up, z forward.
    p.vehicle->setCoordinateSystem(0, 1, 2);
    const float mass = rb->Mass();
    const Vec3 scale = Transform().LossyScale();
    for (const WheelSettings& w : wheels) {
        // Bullet places wheels in the centre-of-mass frame of the chassis.
        const Vec3 point = Vec3::Scale(w.position, scale) - bp->com;
        btWheelInfo& wi = p.vehicle->addWheel(ToBt(point), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                              suspensionRestLength, w.radius, p.tuning, w.steer);
        wi.m_suspensionStiffness = suspensionStiffness;
        wi.m_wheelsDampingCompression = dampingCompression;
        wi.m_wheelsDampingRelaxation = dampingRelaxation;
        wi.m_frictionSlip = frictionSlip;
        wi.m_rollInfluence = rollInfluence;
        wi.m_maxSuspensionTravelCm = suspensionRestLength * 100.0f;
        // Room for hard landings: four times the wheel's share of the car's weight.
        wi.m_maxSuspensionForce = std::max(6000.0f, mass * 9.81f * 4.0f);
    }
    for (int i = 0; i < p.vehicle->getNumWheels(); ++i) p.vehicle->updateWheelTransform(i, false);
    return true;
}

void CarController::ReadPlayerInput() {
    // The keypad layout hides the joystick, so its four buttons steer and drive as well.
    const Vec2 keypad = Input::KeypadPush();
    const float h = std::clamp(Input::GetAxis("Horizontal") + keypad.x, -1.0f, 1.0f);
    const float v = std::clamp(Input::GetAxis("Vertical") + keypad.y, -1.0f, 1.0f);
    const float fwd = ForwardSpeed();
    // Pushing against the way the car rolls brakes it; once nearly stopped the same push drives.
    if (v > 0 && fwd < -1.0f) {
        SetInput(0, h, v);
    } else if (v < 0 && fwd > 1.0f) {
        SetInput(0, h, -v);
    } else {
        SetInput(v, h, 0);
    }
}

void CarController::FixedUpdate() {
    if (isPlayerControlled) ReadPlayerInput();
    if (!EnsureVehicle()) return;
    btRaycastVehicle& veh = *_proxy->vehicle;
    const float dt = Time::FixedDeltaTime();
    const bool driven = isPlayerControlled || isAI;

    float throttle = driven ? _throttle : 0.0f;
    float brake = driven ? _brake : 1.0f;  // a car nobody drives stands on its parking brake
    if (_brakeHeld) {
        throttle = 0;
        brake = 1;
        _brakeHeld = false;
    }
    if (brake > 0) throttle = 0;  // Bullet lets engine force override the brake on a wheel

    const float fwd = ForwardSpeed();
    const float speedShare = mathf::Clamp01(std::fabs(fwd) / std::max(maxSpeed, 0.1f));
    const float limit = maxSteerAngle + (highSpeedSteerAngle - maxSteerAngle) * speedShare;
    _steerAngle = mathf::MoveTowards(_steerAngle, (driven ? _steering : 0.0f) * limit, steerSpeed * dt);

    float engine = 0;
    if (throttle > 0 && fwd < maxSpeed) engine = throttle * engineForce;
    if (throttle < 0 && fwd > -maxSpeed * 0.3f) engine = throttle * reverseForce;

    int drivenWheels = 0;
    for (const WheelSettings& w : wheels) drivenWheels += w.drive ? 1 : 0;
    const float n = static_cast<float>(wheels.size());
    // Bullet's brake is the largest rolling impulse a wheel may take in one step.
    const float brakeImpulse = (brake > 0 ? brake * brakeForce : rollingResistance) * dt / n;
    for (int i = 0; i < static_cast<int>(wheels.size()); ++i) {
        const WheelSettings& w = wheels[static_cast<size_t>(i)];
        // With our axes a positive Bullet steering value turns the wheel to the right.
        veh.setSteeringValue(w.steer ? _steerAngle * kDeg2Rad : 0.0f, i);
        const float force = (w.drive && drivenWheels > 0) ? engine / static_cast<float>(drivenWheels) : 0.0f;
        veh.applyEngineForce(force, i);
        veh.setBrake(force != 0 ? 0.0f : brakeImpulse, i);
    }
    if (engine != 0 || std::fabs(_steerAngle) > 0.01f) _body->WakeUp();
    if (!_body->IsSleeping()) veh.updateVehicle(dt);
}

void CarController::PlaceWheelVisuals() {
    btRaycastVehicle& veh = *_proxy->vehicle;
    const float dt = Time::DeltaTime();
    const Quat chassis = Transform().Rotation();
    const float fwd = ForwardSpeed();
    for (int i = 0; i < veh.getNumWheels() && i < static_cast<int>(wheels.size()); ++i) {
        SceneObject* vis = wheels[static_cast<size_t>(i)].visual.Get();
        if (!vis) continue;
        btWheelInfo& now = veh.getWheelInfo(i);
        float& roll = _proxy->spin[static_cast<size_t>(i)];
        const float nextSpin =
            std::fmod(roll + fwd * dt / std::max(now.m_wheelsRadius, 0.01f) * kRad2Deg, 360.0f);
        const float steerNow = wheels[static_cast<size_t>(i)].steer ? _steerAngle : 0.0f;
        VehicleProxy::Placed& was = _proxy->placed[static_cast<size_t>(i)];
        // A parked car's wheels: all that places them is as it was, and nothing moved them since.
        if (was.valid && was.visual == vis && was.visualVersion == vis->TransformVersion() &&
            was.spin == nextSpin && was.steer == steerNow && was.rotation == chassis &&
            was.chassis == veh.getChassisWorldTransform() &&
            was.suspension == now.m_raycastInfo.m_suspensionLength && was.steering == now.m_steering &&
            was.rotationAngle == now.m_rotation && was.connection == now.m_chassisConnectionPointCS &&
            was.direction == now.m_wheelDirectionCS && was.axle == now.m_wheelAxleCS) {
            roll = nextSpin;
            continue;
        }
        was = {true,
               vis,
               0,
               veh.getChassisWorldTransform(),
               chassis,
               now.m_chassisConnectionPointCS,
               now.m_wheelDirectionCS,
               now.m_wheelAxleCS,
               now.m_raycastInfo.m_suspensionLength,
               now.m_steering,
               now.m_rotation,
               steerNow,
               nextSpin};
        // Bullet's wheel placement also resets the wheel's ground contact, which the physics
        // step found and the scripts read; keep it.
        const btWheelInfo::RaycastInfo contact = now.m_raycastInfo;
        veh.updateWheelTransform(i, false);
        now.m_raycastInfo = contact;
        roll = nextSpin;
        vis->SetPositionAndRotation(
            FromBt(now.m_worldTransform.getOrigin()),
            chassis * Quat::AngleAxis(steerNow, Vec3::Up()) * Quat::AngleAxis(roll, Vec3::Right()));
        was.visualVersion = vis->TransformVersion();
    }
}

void CarController::Update() {
    if (_proxy && _proxy->vehicle) PlaceWheelVisuals();
}

}  // namespace hp
