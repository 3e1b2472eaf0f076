#include "app/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "Events/DialogeManager.h"
#include "Events/Dialogue2.h"
#include "Events/Event_Rifle.h"
#include "Events/Finish.h"
#include "NewScripts/Arrow.h"
#include "NewScripts/GameController.h"
#include "NewScripts/LoadPort.h"
#include "NewScripts/MiniMap.h"
#include "NewScripts/SavePont.h"
#include "camera/ThirdPersonCamera.h"
#include "host/input/InputState.h"
#include "host/input/KeyNames.h"
#include "platform/CharacterMotor.h"
#include "platform/CharacterRegistry.h"
#include "platform/Device.h"
#include "platform/GameTrace.h"
#include "platform/Gun.h"
#include "platform/Physics.h"
#include "platform/PlayerController.h"
#include "platform/PrefStore.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "platform/Vehicles.h"

namespace hp {

namespace {

// Seconds a player takes to react to what shows on screen, and to read a dialogue page.
constexpr double kReactMin = 0.45, kReactMax = 0.8;
constexpr double kReadPage = 2.3;
// Enemies further than this, or out of sight, are not fought.
constexpr float kFightRange = 38.0f;
// Seconds between two looks at the screen.
constexpr double kThinkEvery = 0.1;
// Seconds the completion panel stays up before a headless run ends.
constexpr double kLingerWhenDone = 2.0;
// A guidance arrow closer than this is gone to before the next sector.
constexpr float kArrowRange = 45.0f;
// Closer than this to a path corner, the next one is steered for.
constexpr float kCornerReach = 0.9f;
// A guidance target further than this is driven to when a car stands near.
constexpr float kDriveBeyond = 60.0f;
// A free car within this distance is walked to and taken.
constexpr float kCarNear = 25.0f;
constexpr float kCarSeen = 12.0f;
// A boat this close is walked to when the map's target cannot be reached on foot.
constexpr float kBoatNear = 40.0f;
// At the wheel: corners are passed this close, the car is parked this close to the goal, and
// the quarry is followed up to this distance.
constexpr float kCarCornerReach = 6.0f;
constexpr float kParkWithin = 8.0f;
constexpr float kParkBy = 9.0f;
constexpr float kChaseRange = 120.0f;
constexpr float kQuarryHeard = 40.0f;

bool Visible(const SceneObject& o) { return o.ActiveInHierarchy(); }

// The first text on or under an object (a button's label).
std::string Label(const SceneObject& o) {
    if (auto* t = o.GetComponentInChildren<Text>()) return t->GetText();
    return {};
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

Vec3 Level(Vec3 v) { return Vec3{v.x, 0, v.z}; }

}  // namespace

AutoPlayer::AutoPlayer(uint64_t seed, bool quitWhenDone)
    : _rng(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull), _quitWhenDone(quitWhenDone) {}

float AutoPlayer::Jitter(float lo, float hi) {
    _rng ^= _rng << 13;
    _rng ^= _rng >> 7;
    _rng ^= _rng << 17;
    return lo + (hi - lo) * static_cast<float>(_rng % 10000) / 10000.0f;
}

void AutoPlayer::SetDoing(std::string what) {
    if (what == _doing) return;
    _doing = std::move(what);
    Vec3 at;
    if (SceneObject* p = Scene::FindWithTag("Player")) at = p->Position();
    GameTrace::Write("bot", {{"doing", _doing}, {"at", at}});
}

void AutoPlayer::Release(InputState& state) {
    state.SetAxis("Horizontal", 0);
    state.SetAxis("Vertical", 0);
    state.SetAxis("CnMouse X", 0);
    if (_firing) state.SetButton("Fire", false);
    _firing = false;
    if (_vehicleFiring) state.SetButton("VehicleFire", false);
    _vehicleFiring = false;
}

void AutoPlayer::Tap(const char* button, InputState& state) {
    // Released at the next look; pressed again no sooner than the look after, so each tap is a
    // press of its own.
    if (_tapped || _lastThought - _tappedAt < kThinkEvery * 1.5) return;
    state.SetButton(button, true);
    _tapped = button;
    _tappedAt = _lastThought;
}

bool AutoPlayer::ClickObject(const SceneObject& obj, double now, InputState& state) {
    if (now < _nextClick) return true;  // still reacting: nothing else either
    const Rect r = RectTransform::RectOf(obj);
    state.Click(Vec2{r.x + r.width / 2, r.y + r.height / 2});
    _nextClick = now + Jitter(static_cast<float>(kReactMin), static_cast<float>(kReactMax));
    return true;
}

bool AutoPlayer::UseInterface(double now, InputState& state) {
    // Finished: the completion panel stays up, and so does the player.
    for (Text* t : Scene::FindAll<Text>())
        if (Visible(*t->Object()) && StartsWith(t->GetText(), "Congratulations!")) {
            SetDoing("done");
            return true;
        }

    // A dialogue on screen: read the page, then tap it.
    const SceneObject* dialogue = nullptr;
    if (auto* d = Scene::FindFirst<DialogeManager>()) dialogue = d->Object();
    if (auto* d = Scene::FindFirst<Dialogue2>(); !dialogue && d) dialogue = d->Object();
    if (dialogue && Visible(*dialogue)) {
        if (_dialogue != dialogue) {
            _dialogue = dialogue;
            _dialogueSeen = now;
        }
        SetDoing("dialogue");
        if (now - _dialogueSeen < kReadPage) return true;
        _dialogueSeen = now;  // the next page is read again
        return ClickObject(*dialogue, now, state);
    }
    _dialogue = nullptr;

    // Buttons a player presses when they show: by their labels, in this order.
    static const char* const kPress[] = {"Play", "Continue", "Resume", "Take", "Close"};
    std::vector<Button*> buttons = Scene::FindAll<Button>();
    for (const char* want : kPress) {
        for (Button* b : buttons) {
            if (!b->IsInteractable() || !Visible(*b->Object())) continue;
            if (Label(*b->Object()) != want) continue;
            SetDoing(std::string("press ") + want);
            return ClickObject(*b->Object(), now, state);
        }
    }
    return false;
}

Vec3 AutoPlayer::PathTarget(double now, Vec3 pos, Vec3 goal, float reach) {
    // A fresh path now and then, and whenever the goal moves.
    if (_pathAt < 0 || now - _pathAt > 1.0 || Vec3::Distance(goal, _pathGoal) > 1.0f) {
        NavMesh::CalculatePath(pos, goal, NavMesh::AllAreas, _path);
        _pathGoal = goal;
        _pathAt = now;
        _corner = 1;
    }
    const auto& corners = _path.Corners();
    while (_corner < static_cast<int>(corners.size()) &&
           Vec3::Distance(Level(corners[static_cast<size_t>(_corner)]), Level(pos)) < reach)
        ++_corner;
    if (_corner < static_cast<int>(corners.size())) return corners[static_cast<size_t>(_corner)];
    return goal;
}

namespace {

bool OnScreen(Vec3 point) {
    const Camera* cam = Camera::Main();
    if (!cam) return false;
    const Vec3 vp = cam->WorldToViewportPoint(point);
    return vp.z > 0 && vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1;
}

}  // namespace

CarEnterExit* AutoPlayer::CarToTake(const SceneObject& player, Vec3 goal) const {
    const Vec3 pos = player.Position();
    if (Vec3::Distance(Level(goal), Level(pos)) < kDriveBeyond) return nullptr;
    CarEnterExit* best = nullptr;
    float bestDist = kCarNear;
    for (CarEnterExit* d : CarEnterExit::All()) {
        if (!d->IsActiveAndEnabled() || d->isPlayerIn) continue;
        const CarController* c = d->Car();
        if (!c || c->isAI) continue;
        const float dist = d->DistanceTo(pos);
        // One in view, or close enough to have been seen on the way.
        if (dist >= bestDist || (dist > kCarSeen && !OnScreen(d->Object()->Position()))) continue;
        best = d;
        bestDist = dist;
    }
    return best;
}

bool AutoPlayer::FootReachable(double now, Vec3 pos, Vec3 goal) {
    if (_probeAt >= 0 && now - _probeAt < 1.0) return _reachable;
    _probeAt = now;
    NavMesh::CalculatePath(pos, goal, NavMesh::AllAreas, _probe);
    const auto& c = _probe.Corners();
    _reachable = _probe.Status() == NavMeshPathStatus::PathComplete && !c.empty() &&
                 Vec3::Distance(Level(c.back()), Level(goal)) < 3.0f;
    return _reachable;
}

CarEnterExit* AutoPlayer::BoatNear(const SceneObject& player) const {
    const Vec3 pos = player.Position();
    CarEnterExit* best = nullptr;
    float bestDist = kBoatNear;
    for (CarEnterExit* d : CarEnterExit::All()) {
        if (!d->IsActiveAndEnabled() || d->isPlayerIn || d->Car()) continue;
        const float dist = d->DistanceTo(pos);
        if (dist < bestDist) {
            best = d;
            bestDist = dist;
        }
    }
    return best;
}

namespace {

// Firm footing (not water, not something afloat) within a step below `spot`.
bool Footing(Vec3 spot) {
    RaycastHit hit;
    return Physics::Raycast(spot + Vec3{0, 1.0f, 0}, Vec3{0, -1, 0}, hit, 2.5f, Physics::DefaultRaycastLayers,
                            QueryTriggerInteraction::Ignore) &&
           !hit.rigidbody;
}

}  // namespace

void AutoPlayer::Steer(double now, InputState& state, CarEnterExit& boat) {
    const SceneObject& body = *boat.Object();
    const Vec3 pos = body.Position();
    const Vec3 fwd = Level(body.Forward()).Normalized();
    const Vec3 right{fwd.z, 0, -fwd.x};
    // How fast it moves and turns, from how it moved since the last look.
    const bool fresh = Vec3::Distance(pos, _boatLast) > 5.0f;
    const float dt = static_cast<float>(kThinkEvery);
    const float speed = fresh ? 0.0f : Vec3::Distance(Level(pos), Level(_boatLast)) / dt;
    const float yawRate =
        fresh
            ? 0.0f
            : std::atan2(fwd.x * _boatFwd.z - fwd.z * _boatFwd.x, Vec3::Dot(_boatFwd, fwd)) * 57.29578f / dt;
    _boatLast = pos;
    _boatFwd = fwd;
    for (int k : _keysHeld) state.SetKey(k, false);
    _keysHeld.clear();
    auto hold = [&](const char* key) {
        const int k = KeyNames::Find(key);
        state.SetKey(k, true);
        _keysHeld.push_back(k);
    };
    Vec3 goal;
    if (!Guidance(goal, false)) {
        SetDoing("wait at the helm");
        return;
    }
    // Where to come alongside: the face of whatever stands between the boat and the target
    // (the pier the target is on), a couple of metres off it; else the target itself. Looked
    // for on casting off, and again only while none is found.
    if (fresh || (_faceNormal.SqrMagnitude() < 0.5f && now - _landingAt > 2.0)) {
        _landingAt = now;
        _landing = goal;
        RaycastHit face;
        // From just beyond the hull, at the height of a pier's deck edge.
        const Vec3 toGoal = Level(goal - pos);
        const Vec3 eye = pos + Vec3{0, 0.4f, 0} + toGoal.Normalized() * 3.5f;
        if (Physics::Raycast(eye, toGoal.Normalized(), face, toGoal.Magnitude(),
                             Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore) &&
            !face.rigidbody) {
            _faceNormal = Level(face.normal).Normalized();
            _landing = face.point + _faceNormal * 2.2f;
        } else {
            _faceNormal = Vec3{};
        }
    }

    // Footing where one would step off, on either side: step off (the boat's own exit test picks
    // the side).
    const Vec3 door = boat.ExitPosition();
    const Vec3 local = body.InverseTransformPoint(door);
    const Vec3 other = body.TransformPoint(Vec3{-local.x, local.y, local.z});
    if (speed < 3.5f && (Footing(door) || Footing(other))) {
        SetDoing("moor");
        if (speed > 0.5f) hold("s");
        Tap("GetInOutCar", state);
        return;
    }
    const float dist = Vec3::Distance(Level(_landing), Level(pos));
    Vec3 to = Level(_landing - pos).Normalized();
    // Close by the face: lie along it, bow towards the target, so the side comes against it.
    const bool alongside = dist < 6.0f && _faceNormal.SqrMagnitude() > 0.5f;
    if (alongside) {
        const Vec3 ahead = Level(goal - _landing);
        const Vec3 along = ahead - _faceNormal * Vec3::Dot(ahead, _faceNormal);
        if (along.SqrMagnitude() > 1e-4f) to = (along.Normalized() - _faceNormal * 0.3f).Normalized();
    }
    const float angle = std::atan2(Vec3::Dot(to, right), Vec3::Dot(to, fwd)) * 57.29578f;
    // Other boats ahead are steered round.
    float push = 0;
    const float look = 5.0f + speed * 1.5f;
    for (float deg : {-25.0f, 25.0f}) {
        const float a = deg / 57.29578f;
        const Vec3 dir = fwd * std::cos(a) + right * std::sin(a);
        RaycastHit hit;
        if (Physics::Raycast(pos + Vec3{0, 0.5f, 0} + dir * 3.4f, dir, hit, look,
                             Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore) &&
            hit.rigidbody)
            push += (deg < 0 ? 1.0f : -1.0f) * (1.0f - hit.distance / look);
    }
    SetDoing(alongside ? "come alongside" : "sail");
    // Against the swing already under way, so the bow settles on the mark instead of overshooting.
    const float turn = angle + push * 60.0f - yawRate * 0.8f;
    if (turn > 6.0f) hold("d");
    if (turn < -6.0f) hold("q");
    // Slow near the landing; ease off while the bow is far off the mark.
    const float wanted = alongside ? 1.2f : std::clamp(dist * 0.4f, 1.5f, 8.0f);
    if (speed < wanted && (std::abs(angle) < 60.0f || speed < 1.5f)) hold("z");
    if (speed > wanted + 2.0f) hold("s");
}

const CarController* AutoPlayer::Quarry(Vec3 from) const {
    for (const CarController* c : CarController::All()) {
        if (!c->isAI || !c->Object()->ActiveInHierarchy()) continue;
        const Vec3 at = c->Object()->Position();
        // In view, or near enough to be heard going by.
        const float d = Vec3::Distance(at, from);
        if (d > kChaseRange || (d > kQuarryHeard && !OnScreen(at))) continue;
        return c;
    }
    return nullptr;
}

void AutoPlayer::Drive(double now, InputState& state, CarEnterExit& door) {
    const CarController* car = door.Car();
    SceneObject& body = *door.Object();
    const Vec3 pos = body.Position();
    const float speed = car ? car->Speed() : 0.0f;

    // The quarry while it runs, and beside it once it stands (its driver has to be talked to);
    // without one, the guidance.
    Vec3 goal;
    const CarController* quarry = Quarry(pos);
    const bool chasing = quarry && quarry->Speed() > 0.5f;
    if (quarry) {
        goal = quarry->Object()->Position();
    } else if (!Guidance(goal)) {
        SetDoing("wait at the wheel");
        state.SetAxis("Horizontal", 0);
        state.SetAxis("Vertical", speed > 0.5f ? -1.0f : 0.0f);
        return;
    }
    const float dist = Vec3::Distance(Level(goal), Level(pos));
    if (!chasing && dist < (quarry ? kParkBy : kParkWithin)) {
        // There: stop and get out.
        SetDoing("get out");
        if (_vehicleFiring) state.SetButton("VehicleFire", false);
        _vehicleFiring = false;
        state.SetAxis("Horizontal", 0);
        if (speed > 1.0f) {
            state.SetAxis("Vertical", car && car->ForwardSpeed() > 0 ? -1.0f : 1.0f);
        } else {
            state.SetAxis("Vertical", 0);
            Tap("GetInOutCar", state);
        }
        return;
    }
    SetDoing(chasing ? "chase" : "drive");

    Vec3 target = goal;
    if (!chasing || dist > 25.0f) {
        target = PathTarget(now, pos, goal, kCarCornerReach);
        // Swing wide round a street corner: head for a point beyond it on the next leg, so
        // the car keeps to the road and off the pavement's corner.
        const auto& corners = _path.Corners();
        const size_t next = static_cast<size_t>(_corner) + 1;
        if (next < corners.size() && Vec3::Distance(Level(target), Level(pos)) < 16.0f)
            target = target + Level(corners[next] - target).Normalized() * 7.0f;
    }
    const Vec3 fwd = Level(body.Forward()).Normalized();
    const Vec3 right{fwd.z, 0, -fwd.x};
    const Vec3 to = Level(target - pos).Normalized();
    const float angle = std::atan2(Vec3::Dot(to, right), Vec3::Dot(to, fwd)) * 57.29578f;
    float steer = std::clamp(angle / 25.0f, -1.0f, 1.0f);
    // What the driver sees ahead on either side: lamps, parked cars, walls. Turn from the nearer.
    const float look = 4.0f + speed * 0.5f;
    float push = 0;
    for (float side : {-1.0f, 1.0f})
        for (float deg : {15.0f, 40.0f}) {
            const float a = side * deg / 57.29578f;
            const Vec3 dir = fwd * std::cos(a) + right * std::sin(a);
            RaycastHit hit;
            const Vec3 from = pos + Vec3{0, 0.6f, 0} + dir * 2.2f;
            if (!Physics::Raycast(from, dir, hit, look, Physics::DefaultRaycastLayers,
                                  QueryTriggerInteraction::Ignore))
                continue;
            SceneObject* hitObj = hit.BodyObject();
            if (hitObj &&
                (hitObj->Root() == body.Root() || (quarry && hitObj->Root() == quarry->Object()->Root())))
                continue;
            push -= side * (1.0f - hit.distance / look) * (deg < 20.0f ? 1.2f : 0.8f);
        }
    steer = std::clamp(steer + push, -1.0f, 1.0f);
    // The quarry coming past from behind: let it by, then follow.
    if (chasing && std::abs(angle) > 100.0f && dist < 30.0f && speed < 3.0f) {
        state.SetAxis("Horizontal", 0);
        state.SetAxis("Vertical", 0);
        return;
    }

    // Slow into turns and near the end; keep a car's length behind the quarry.
    float wanted = chasing ? 22.0f : 14.0f;
    if (std::abs(angle) > 35.0f) wanted = 6.0f;
    if (!chasing) wanted = std::min(wanted, std::max(3.0f, (dist - kParkWithin) * 0.7f));
    if (chasing && dist < 14.0f) wanted = std::max(quarry->Speed() - 1.0f, 2.0f);
    float throttle = speed < wanted ? 1.0f : (speed > wanted + 3.0f ? -0.6f : 0.0f);

    // Stuck against something: back off a little, wheels the other way.
    if (throttle > 0 && speed < 1.0f) {
        if (_slowSince < 0) _slowSince = now;
        if (now - _slowSince > 2.0) {
            _reverseUntil = now + 1.5;
            _slowSince = -1;
        }
    } else {
        _slowSince = -1;
    }
    if (now < _reverseUntil) {
        throttle = -1.0f;
        steer = -steer;
    }
    state.SetAxis("Horizontal", steer);
    state.SetAxis("Vertical", throttle);

    // The gun forward while the quarry is dead ahead.
    const bool fire = chasing && std::abs(angle) < 6.0f && dist < 50.0f;
    if (fire != _vehicleFiring) state.SetButton("VehicleFire", fire);
    _vehicleFiring = fire;
}

AutoPlayer::Sight AutoPlayer::NearestVisibleEnemy(const SceneObject& player) const {
    Sight best;
    const Camera* cam = Camera::Main();
    const auto* list = CharacterRegistry::List();
    if (!cam || !list) return best;
    const Vec3 eye = player.Position() + Vec3{0, 1.5f, 0};
    for (const CharacterEntry& e : *list) {
        SceneObject* o = e.Object();
        if (!o || o == &player || o->Tag() != "Enemy" || !e.Motor() || !e.Motor()->IsAlive()) continue;
        const Vec3 chest = o->Position() + Vec3{0, 1.3f, 0};
        const float d = Vec3::Distance(eye, chest);
        if (d > kFightRange || (best.enemy && d >= best.distance)) continue;
        // On screen, and nothing solid between.
        const Vec3 vp = cam->WorldToViewportPoint(chest);
        if (vp.z <= 0 || vp.x < 0 || vp.x > 1 || vp.y < 0 || vp.y > 1) continue;
        RaycastHit hit;
        if (Physics::Raycast(eye, (chest - eye).Normalized(), hit, d + 0.5f) && hit.BodyObject() &&
            hit.BodyObject()->Root() != o->Root())
            continue;
        best = {o, d, chest};
    }
    return best;
}

void AutoPlayer::Steer(Vec3 dir, InputState& state) const {
    // The joystick moves the character relative to the way the screen faces (the controller's
    // own forward when the scene fixes one, else the camera's).
    Vec3 fwd{0, 0, 1};
    if (SceneObject* p = Scene::FindWithTag("Player"))
        if (auto* pc = p->GetComponent<PlayerController>()) fwd = pc->ScreenForward();
    const Vec3 right{fwd.z, 0, -fwd.x};
    dir = Level(dir);
    float h = Vec3::Dot(dir, right), v = Vec3::Dot(dir, fwd);
    const float m = std::max(std::abs(h), std::abs(v));
    if (m < 1e-4f) {
        h = v = 0;
    } else {
        h /= m;
        v /= m;
    }
    state.SetAxis("Horizontal", h);
    state.SetAxis("Vertical", v);
}

bool AutoPlayer::Guidance(Vec3& goal, bool arrows) const {
    // A guidance arrow in view (over something to pick up, or a boat to take) comes first.
    if (const SceneObject* player = Scene::FindWithTag("Player"); player && arrows) {
        float best = kArrowRange;
        for (Arrow* a : Scene::FindAll<Arrow>()) {
            if (!Visible(*a->Object())) continue;
            const float d = Vec3::Distance(Level(a->Object()->Position()), Level(player->Position()));
            if (d < best) {
                best = d;
                goal = Level(a->Object()->Position());
            }
        }
        if (best < kArrowRange) return true;
    }
    // The mini-map's guidance icon points at the next sector.
    if (const MiniMap* map = Scene::FindFirst<MiniMap>()) {
        const SceneObject* next = map->nextSectorTransform.Get();
        if (!next) return false;
        goal = next->Position();
        return true;
    }
    // Hard mode has no map: the route as a player who has played it knows it. The rifle first,
    // then the save points one after another, then the way out of the scene.
    if (PrefStore::GetInt("Rifle", 0) == 0)
        if (const Event_Rifle* rifle = Scene::FindFirst<Event_Rifle>()) {
            goal = rifle->Object()->Position();
            return true;
        }
    const int reached = PrefStore::GetInt("SavePoint", 0);
    const SavePont* next = nullptr;
    for (const SavePont* sp : Scene::FindAll<SavePont>())
        if (sp->id > reached && (!next || sp->id < next->id)) next = sp;
    if (next) {
        goal = next->Object()->Position();
        return true;
    }
    if (const LoadPort* exit = Scene::FindFirst<LoadPort>()) {
        goal = exit->Object()->Position();
        return true;
    }
    if (const Finish* end = Scene::FindFirst<Finish>()) {
        goal = end->Object()->Position();
        return true;
    }
    return false;
}

void AutoPlayer::Play(double now, InputState& state, SceneObject& player) {
    const Vec3 pos = player.Position();

    // Fight what is in sight. With the target cross on an enemy, stand and fire: the camera's
    // auto-aim points the gun. Otherwise turn the view towards the enemy and close in.
    const Sight enemy = NearestVisibleEnemy(player);
    const ThirdPersonCamera* view = Scene::FindFirst<ThirdPersonCamera>();
    const bool marked = view && view->AimedEnemy();
    if (auto* motor = player.GetComponent<CharacterMotor>())
        if (Gun* gun = motor->Gun(); gun && gun->ShotsInClip == 0 && !gun->IsReloading()) {
            state.SetButton("Reload", true);
            _reloadHeld = true;
        }
    if (_reloadHeld && !state.ButtonDown("Reload")) {
        state.SetButton("Reload", false);
        _reloadHeld = false;
    }
    // (an unmarked enemy this close is passed by on the way)
    if (marked || (enemy.enemy && enemy.distance > 6.0f)) {
        SetDoing(marked ? "fight" : "close in");
        float turn = 0;
        if (const Camera* cam = Camera::Main(); cam && enemy.enemy) {
            const Vec3 vp = cam->WorldToViewportPoint(enemy.point);
            turn = std::clamp((vp.x - 0.5f) * 4.0f, -1.0f, 1.0f);
        }
        state.SetAxis("CnMouse X", turn);
        if (marked) {
            Steer({}, state);
        } else if (enemy.enemy) {
            Steer(enemy.point - pos, state);
        }
        if (marked != _firing) state.SetButton("Fire", marked);
        _firing = marked;
        return;
    }
    if (_firing) state.SetButton("Fire", false);
    _firing = false;
    state.SetAxis("CnMouse X", 0);

    Vec3 goal;
    if (!Guidance(goal)) {
        SetDoing("wait");
        Steer({}, state);
        return;
    }
    // A car near, and far to go: drive. No way on foot, and a boat near: sail.
    Vec3 mapGoal;
    CarEnterExit* car = CarToTake(player, goal);
    if (!car && Guidance(mapGoal, false) && !FootReachable(now, pos, mapGoal)) car = BoatNear(player);
    if (car) {
        SetDoing(car->Car() ? "to the car" : "to the boat");
        const GameController* g = GameController::Instance.Get();
        const SceneObject* button = g ? g->buttonGetInOutCar.Get() : nullptr;
        if (button && Visible(*button)) {
            Steer({}, state);
            Tap("GetInOutCar", state);
            return;
        }
        goal = car->ExitPosition();
    } else {
        SetDoing("walk");
    }
    const Vec3 target = PathTarget(now, pos, goal, kCornerReach);

    // Stuck against something: a short sidestep, left or right as the seed says.
    if (now - _lastMoveCheck > 1.5) {
        if (Vec3::Distance(Level(pos), Level(_lastPos)) < 0.5f &&
            Vec3::Distance(Level(pos), Level(goal)) > 1.5f) {
            _sidestep = Jitter(0, 1) < 0.5f ? -1.0f : 1.0f;
            _sidestepUntil = now + 0.6;
            _pathAt = -1;
        }
        _lastPos = pos;
        _lastMoveCheck = now;
    }
    Vec3 dir = target - pos;
    if (now < _sidestepUntil) dir = Vec3{dir.z, 0, -dir.x} * _sidestep;
    if (Vec3::Distance(Level(pos), Level(goal)) < 0.5f) dir = {};
    Steer(dir, state);
}

void AutoPlayer::Sample(uint64_t, double realTime, InputState& state) {
    const std::string& scene = Scene::ActiveSceneName();
    if (scene != _scene) {
        _scene = scene;
        _sceneStart = realTime;
        _pathAt = -1;
        _dialogue = nullptr;
        _nextClick = realTime + Jitter(static_cast<float>(kReactMin), static_cast<float>(kReactMax));
        Release(state);
    }
    // A player looks and decides some ten times a second, not every frame; what it holds
    // (axes, buttons) stays held in between.
    if (realTime - _lastThought < kThinkEvery) return;
    _lastThought = realTime;
    if (_doing == "done") {
        if (_doneAt < 0) _doneAt = realTime;
        if (_quitWhenDone && realTime - _doneAt > kLingerWhenDone) Device::Quit();
        return;
    }
    if (_tapped) {
        state.SetButton(_tapped, false);
        _tapped = nullptr;
    }
    if (UseInterface(realTime, state)) {
        Release(state);
        return;
    }
    for (CarEnterExit* door : CarEnterExit::All())
        if (door->isPlayerIn) {
            _aboard = true;
            if (door->Car())
                Drive(realTime, state, *door);
            else
                Steer(realTime, state, *door);
            return;
        }
    if (_aboard) {
        // Just stepped out: the way on foot is looked at afresh from here.
        _aboard = false;
        _probeAt = _pathAt = -1;
        for (int k : _keysHeld) state.SetKey(k, false);
        _keysHeld.clear();
        Release(state);
    }
    SceneObject* player = Scene::FindWithTag("Player");
    if (!player || !player->GetComponent<PlayerController>() ||
        !player->GetComponent<PlayerController>()->Enabled()) {
        SetDoing("watch");
        Release(state);
        return;
    }
    Play(realTime, state, *player);
}

}  // namespace hp
