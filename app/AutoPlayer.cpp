#include "app/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "Events/DialogeManager.h"
#include "Events/Dialogue2.h"
#include "Events/Event_Rifle.h"
#include "Events/Finish.h"
#include "NewScripts/Arrow.h"
#include "NewScripts/LoadPort.h"
#include "NewScripts/MiniMap.h"
#include "NewScripts/SavePont.h"
#include "camera/ThirdPersonCamera.h"
#include "host/input/InputState.h"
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

bool AutoPlayer::Guidance(Vec3& goal) const {
    // A guidance arrow in view (over something to pick up) comes first.
    if (const SceneObject* player = Scene::FindWithTag("Player")) {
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
    // A fresh path now and then, and whenever the goal moves.
    if (_pathAt < 0 || now - _pathAt > 1.0 || Vec3::Distance(goal, _pathGoal) > 1.0f) {
        NavMesh::CalculatePath(pos, goal, NavMesh::AllAreas, _path);
        _pathGoal = goal;
        _pathAt = now;
        _corner = 1;
    }
    const auto& corners = _path.Corners();
    while (_corner < static_cast<int>(corners.size()) &&
           Vec3::Distance(Level(corners[static_cast<size_t>(_corner)]), Level(pos)) < kCornerReach)
        ++_corner;
    Vec3 target = goal;
    if (_corner < static_cast<int>(corners.size())) target = corners[static_cast<size_t>(_corner)];
    SetDoing("walk");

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
    if (UseInterface(realTime, state)) {
        Release(state);
        return;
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
