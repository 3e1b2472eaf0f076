/*
 * Lets the player take over a car and leave it again. GetIn switches off the character's physical
 * and visible parts, seats it under the car and hands control to the CarController; GetOutAt
 * undoes this in an order that puts the character outside before its parts come back. In between,
 * Update checks speed and room on both sides every frame and acts on the exit button. A list
 * shared by all instances, filled in Awake, is what NearestInReach searches for a car to enter.
 */
#include <array>
#include <cmath>

#include "host/scene/Runtime.h"
#include "platform/Analytics.h"
#include "platform/CharacterMotor.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Vehicles.h"

namespace hp {
namespace {

// Created on first use, so it exists whatever order static objects are set up in.
std::vector<CarEnterExit*>& Doors() {
    static std::vector<CarEnterExit*> v;
    return v;
}

Vec3 Level(Vec3 v) { return Vec3{v.x, 0, v.z}; }

// Whatever follows the player around (the mini-map) is told of the switch by a named operation,
// so the vehicle package needs no game class.
void MapFollows(SceneObject* target) {
    if (!target) return;
    Runtime* rt = Runtime::Current();
    if (!rt) return;
    for (SceneScript* s : Scene::FindAll<SceneScript>())
        if (s->Type() && s->Type()->FindOp(CarEnterExit::kFollowMessage))
            rt->CallOp(*s, CarEnterExit::kFollowMessage, Arg(target));
}

}  // namespace

HP_REGISTER(CarEnterExit, "CarEnterExit") {
    t.Field("seat", &CarEnterExit::seat)
        .Field("exitPoint", &CarEnterExit::exitPoint)
        .Field("carCamera", &CarEnterExit::carCamera)
        .Field("dashboard", &CarEnterExit::dashboard)
        .Field("reach", &CarEnterExit::reach)
        .Field("maxExitSpeed", &CarEnterExit::maxExitSpeed)
        .Field("exitOnGround", &CarEnterExit::exitOnGround)
        .Field("isPlayerIn", &CarEnterExit::isPlayerIn)
        .Field("exitAllowed", &CarEnterExit::exitAllowed)
        .Field("exitBlocked", &CarEnterExit::exitBlocked);
    t.Op("GetOut", &CarEnterExit::GetOut);
}

// The list holds plain pointers, so an instance must leave it before it dies. OnDestroy normally
// does that first, and the flag then makes this second call do nothing.
CarEnterExit::~CarEnterExit() { Unlist(); }

void CarEnterExit::Awake() {
    _car = GetComponent<CarController>();
    if (!_listed) {
        Doors().push_back(this);
        _listed = true;
    }
}

void CarEnterExit::OnDestroy() { Unlist(); }

void CarEnterExit::Unlist() {
    if (!_listed) return;
    std::erase(Doors(), this);
    _listed = false;
}

const std::vector<CarEnterExit*>& CarEnterExit::All() { return Doors(); }

Vec3 CarEnterExit::ExitPosition() const {
    if (SceneObject* e = exitPoint.Get()) return e->Position();
    // The driver's side, a little beyond a typical car's half width.
    return Transform().TransformPoint(Vec3{-1.8f, 0, 0});
}

// Height is ignored, and the nearer of the exit spot and the car's origin counts: 1.2 from the
// door and 3 from the origin gives 1.2.
float CarEnterExit::DistanceTo(Vec3 position) const {
    const float door = Level(ExitPosition() - position).Magnitude();
    const float body = Level(Transform().Position() - position).Magnitude();
    return std::min(door, body);
}

CarEnterExit* CarEnterExit::NearestInReach(Vec3 position) {
    CarEnterExit* best = nullptr;
    float bestDist = 0;
    for (CarEnterExit* d : Doors()) {
        if (!d->IsActiveAndEnabled() || d->isPlayerIn) continue;
        // The computer's car is chased, not taken.
        if (CarController* c = d->Car(); c && c->isAI) continue;
        const float dist = d->DistanceTo(position);
        // Each car brings its own reach, so the nearest car can be refused while one farther off
        // with a longer reach is chosen. Exactly at reach still counts.
        if (dist > d->reach) continue;
        if (!best || dist < bestDist) {
            best = d;
            bestDist = dist;
        }
    }
    return best;
}

// Switching off records what was on; switching on restores just those parts, so a part that was
// already disabled before the ride stays disabled.
void CarEnterExit::SetPlayerParts(SceneObject& player, bool onFoot) {
    if (onFoot) {
        // A part destroyed during the ride reads as null here and is skipped.
        for (auto& c : _switchedOff)
            if (Component* p = c.Get()) p->SetEnabled(true);
        _switchedOff.clear();
        return;
    }
    _switchedOff.clear();
    auto off = [&](Component* c) {
        // The searches below overlap on the player's own object; a part already switched off is
        // passed over, so it is recorded once.
        if (!c || !c->Enabled()) return;
        c->SetEnabled(false);
        _switchedOff.emplace_back(c);
    };
    // Colliders before the body, so none of them falls over to the car's body on the way.
    for (Collider* c : player.GetComponents<Collider>()) off(c);
    std::vector<Collider*> colliders;
    player.GetComponentsInChildren(colliders);
    for (Collider* c : colliders) off(c);
    // The motor would keep walking (and falling) the seated character about.
    for (CharacterMotor* m : player.GetComponents<CharacterMotor>()) off(m);
    std::vector<Rigidbody*> bodies;
    player.GetComponentsInChildren(bodies);
    for (Rigidbody* b : bodies) off(b);
    std::vector<Renderer*> renderers;
    player.GetComponentsInChildren(renderers);
    for (Renderer* r : renderers) off(r);
}

void CarEnterExit::GetIn(SceneObject& player, Component* onFootSwitch) {
    // A second entry would overwrite the remembered parent and the list of switched-off parts, and
    // the way back would be lost.
    if (isPlayerIn) return;
    isPlayerIn = true;
    exitAllowed = exitBlocked = false;
    _player = &player;
    // Has to be read before SetParent below replaces it with the seat.
    _playerParent = player.Parent();
    _onFootSwitch = onFootSwitch;
    _enteredFrame = Time::FrameCount();
    Analytics::RecordEvent(AnalyticsEvent::GET_IN_CAR);

    if (onFootSwitch) onFootSwitch->SetEnabled(false);
    SetPlayerParts(player, false);
    SceneObject* at = seat ? seat.Get() : Object();
    // Without world-position keeping, and with the local pose zeroed next, the character sits
    // exactly at the seat, or at the car's origin when there is none.
    player.SetParent(at, false);
    player.SetLocalPosition(Vec3::Zero());
    player.SetLocalRotation(Quat::Identity());

    if (CarController* c = _car.Get()) {
        c->isPlayerControlled = true;
        // Clears what was last fed to the car, so it does not set off on old input.
        c->SetInput(0, 0, 0);
    }
    if (SceneObject* cam = carCamera.Get()) cam->SetActive(true);
    if (SceneObject* dash = dashboard.Get()) dash->SetActive(true);
    MapFollows(Object());
}

// Leaves by the door at once; the speed and room checks belong to Update.
void CarEnterExit::GetOut() { GetOutAt(ExitPosition()); }

void CarEnterExit::GetOutAt(Vec3 position) {
    if (!isPlayerIn) return;
    isPlayerIn = false;
    Analytics::RecordEvent(AnalyticsEvent::GET_OUT_CAR);

    if (SceneObject* player = _player.Get()) {
        SceneObject* parent = _playerParent.Get();
        player->SetParent(parent, true);
        // Upright, facing the car's way.
        const Vec3 fwd = Transform().Forward();
        // Only the heading is taken from the car, so a tilted or rolled car still lets the
        // character out upright. Pointing straight up or down gives yaw 0.
        const float yaw =
            (fwd.x * fwd.x + fwd.z * fwd.z) > 1e-6f ? std::atan2(fwd.x, fwd.z) * kRad2Deg : 0.0f;
        player->SetPositionAndRotation(position, Quat::Euler(0, yaw, 0));
        // Comes after the move, so colliders and body wake at the exit spot and not inside the
        // car.
        SetPlayerParts(*player, true);
        if (Component* sw = _onFootSwitch.Get()) sw->SetEnabled(true);
    }
    if (CarController* c = _car.Get()) {
        c->isPlayerControlled = false;
        c->SetInput(0, 0, 0);
    }
    if (SceneObject* cam = carCamera.Get()) cam->SetActive(false);
    if (SceneObject* dash = dashboard.Get()) dash->SetActive(false);
    // Needs the player reference, which is cleared just below.
    MapFollows(_player.Get());
    _onFootSwitch = nullptr;
    _player = nullptr;
}

// Room for a standing character: nothing solid but the car itself (and the player) in a
// capsule of a person's size at the spot.
bool CarEnterExit::ExitClear(Vec3 position) const {
    std::array<Collider*, 16> found{};
    // The sphere centres at 0.45 and 1.5 with radius 0.3 cover heights from 0.15 to 1.8 above the
    // spot. The gap at the bottom keeps flat ground from counting as an obstacle.
    const int n = Physics::OverlapCapsuleNonAlloc(position + Vec3{0, 0.45f, 0}, position + Vec3{0, 1.5f, 0},
                                                  0.3f, found, Physics::DefaultRaycastLayers,
                                                  QueryTriggerInteraction::Ignore);
    Rigidbody* own = _car ? _car->Body() : nullptr;
    for (int i = 0; i < n; ++i) {
        Collider* c = found[static_cast<size_t>(i)];
        if (!c || (own && c->AttachedRigidbody() == own)) continue;
        // Catches car parts that are not attached to its body, and the player, who is parented
        // under the car while seated.
        if (c->Object() && c->Object()->IsChildOf(Object())) continue;
        return false;
    }
    if (!exitOnGround) return true;
    // Something to stand on within a step below the spot, and not the vehicle itself.
    std::array<RaycastHit, 8> hits{};
    // Starts 1 above the spot and runs 2.5 down, so it finds ground as low as 1.5 below.
    const int down = Physics::RaycastNonAlloc(Ray{position + Vec3{0, 1.0f, 0}, Vec3{0, -1, 0}}, hits, 2.5f,
                                              Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore);
    // Hits on the car are passed over rather than ending the search, as the road may lie beneath
    // them.
    for (int i = 0; i < down; ++i) {
        const Collider* c = hits[static_cast<size_t>(i)].collider.Get();
        if (!c || (own && c->AttachedRigidbody() == own)) continue;
        if (c->Object() && c->Object()->IsChildOf(Object())) continue;
        return true;
    }
    return false;
}

void CarEnterExit::Update() {
    if (!isPlayerIn) return;
    if (!_player) {
        // The character went away with the player inside: nobody drives any more.
        isPlayerIn = false;
        if (CarController* c = _car.Get()) c->isPlayerControlled = false;
        return;
    }
    const float speed = _car ? _car->Speed() : 0.0f;
    // Refreshed every frame, not just on a press, so the public flags stay current for other code.
    exitAllowed = speed <= maxExitSpeed;
    // The driver's door first, then the same spot on the other side.
    const Vec3 door = ExitPosition();
    // Mirroring in the car's own space works at any rotation: a door at x -1.8 gives a spot at x
    // 1.8.
    const Vec3 local = Transform().InverseTransformPoint(door);
    const Vec3 other = Transform().TransformPoint(Vec3{-local.x, local.y, local.z});
    Vec3 spot = door;
    if (ExitClear(door)) {
        exitBlocked = false;
    } else if (ExitClear(other)) {
        exitBlocked = false;
        spot = other;
    } else {
        exitBlocked = true;
    }
    // The press that got the player in must not also get them out.
    if (Time::FrameCount() == _enteredFrame) return;
    if (Input::GetButtonDown("GetInOutCar") && exitAllowed && !exitBlocked) {
        GetOutAt(spot);
        // Nobody is inside now, and Update returns early from here on, so the flags would
        // otherwise keep their last values.
        exitAllowed = exitBlocked = false;
    }
}

}  // namespace hp
