/*
 * Puts screen marks on the characters that have noticed the player, working from the shared
 * character registry once a frame, after the updates. A first pass gives bars to those in view and
 * a second gives arrows to those left without a bar, so the bars must be settled before the arrows
 * are chosen. Each pass notes its enemies in _keep, and the clean-up that follows removes the
 * marks of all others. The target cross is separate: it is switched from outside through two
 * operations, which also hide or restore the camera's own crosshair.
 */
#include "camera/EnemyDisplayManager.h"

#include <algorithm>
#include <cmath>

#include "ai/AIController.h"
#include "camera/ThirdPersonCamera.h"
#include "platform/CharacterMotor.h"
#include "platform/CharacterRegistry.h"
#include "platform/HealthBar.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

namespace hp {

EnemyDisplayManager::EnemyDisplayManager() {
    // A scene's worth of enemies without growing in play.
    _bars.reserve(16);
    _away.reserve(16);
    _keep.reserve(32);
}

// A linear search by the enemy the handle now reads. A null enemy is turned away first, since it
// would otherwise match an entry whose enemy was destroyed.
SceneObject* EnemyDisplayManager::Lookup(const Marks& marks, const SceneObject* enemy) {
    if (!enemy) return nullptr;
    for (auto& [e, mark] : marks)
        if (e.Get() == enemy) return mark.Get();
    return nullptr;
}

bool EnemyDisplayManager::Qualifies(const CharacterEntry& e) const {
    const SceneObject* obj = e.Object();
    if (!obj || obj == Player.Get()) return false;
    const AIController* ai = AIController::Of(e);
    if (!ai || !ai->IsAware()) return false;
    // The list is rebuilt only now and then: one who died since gets no mark.
    const CharacterMotor* m = e.Motor();
    return m && m->IsAlive();
}

bool EnemyDisplayManager::Kept(const SceneObject* obj) const {
    return std::find(_keep.begin(), _keep.end(), obj) != _keep.end();
}

// Returns the enemy's existing mark or makes a copy of the prototype under this object. Only a bar
// is told whom it belongs to, as it has that enemy's health to show; an arrow just gets placed.
SceneObject* EnemyDisplayManager::MarkFor(Marks& marks, SceneObject& enemy, const SceneObject& prototype,
                                          bool isBar) {
    if (SceneObject* mark = Lookup(marks, &enemy)) return mark;
    SceneObject* copy = Scene::Instantiate(prototype, &Transform());
    if (isBar)
        if (HealthBar* bar = copy->GetComponentInChildren<HealthBar>(true)) bar->target = &enemy;
    marks.emplace_back(&enemy, copy);
    return copy;
}

void EnemyDisplayManager::CleanUp(Marks& marks) {
    // A mark whose enemy was destroyed has a handle that reads none, so it is never kept.
    std::erase_if(marks, [this](const auto& entry) {
        if (Kept(entry.first.Get())) return false;
        // The mark may already be gone by another hand; its entry is dropped all the same.
        if (SceneObject* mark = entry.second.Get()) Scene::Destroy(mark);
        return true;
    });
}

// Worked case: (0.7, 0.6) behind the camera mirrors to (0.3, 0.4), which is -0.2 and -0.1 from the
// centre. The larger part, 0.2, is stretched to 0.5, giving (0, 0.25) on the left border. The
// result is (0.05, 0.25) with a turn of 90 degrees, pointing left.
Vec3 EnemyDisplayManager::ArrowPlacement(Vec3 v) {
    if (v.z < 0) {
        // Behind the camera the projection is mirrored through the centre.
        v.x = 1 - v.x;
        v.y = 1 - v.y;
        // Mirrored onto the screen, the point would sit among the bars and point nowhere useful:
        // push it out to the screen border along its direction from the centre (dead behind is
        // straight down).
        if (v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1) {
            const float dx = v.x - 0.5f, dy = v.y - 0.5f;
            const float reach = std::max(std::fabs(dx), std::fabs(dy));
            if (reach < 1e-4f) {
                v.x = 0.5f;
                v.y = 0;
            } else {
                const float s = 0.5f / reach;
                v.x = 0.5f + dx * s;
                v.y = 0.5f + dy * s;
            }
        }
    }
    // The turn follows from which 5 % border strips the point lies in or beyond: a corner gives a
    // diagonal, a side a right angle, and a point inside all four keeps 0.
    float angle;
    if (v.y > 0.95f)
        angle = v.x < 0.05f ? 45.0f : v.x > 0.95f ? -45.0f : 0.0f;
    else if (v.y < 0.05f)
        angle = v.x < 0.05f ? 135.0f : v.x > 0.95f ? -135.0f : 180.0f;
    else
        angle = v.x < 0.05f ? 90.0f : v.x > 0.95f ? -90.0f : 0.0f;
    return {std::clamp(v.x, 0.05f, 0.95f), std::clamp(v.y, 0.05f, 0.95f), angle};
}

void EnemyDisplayManager::LateUpdate() {
    // _keep serves both passes, so it is emptied before each. With no prototype set it stays
    // empty, and the clean-up then removes every mark of that kind.
    _keep.clear();
    CharacterRegistry::RefreshIfDue();
    const std::vector<CharacterEntry>* list = CharacterRegistry::List();
    if (!list) return;
    const float W = static_cast<float>(Screen::Width()), H = static_cast<float>(Screen::Height());

    if (const SceneObject* proto = HealthPrototype.Get()) {
        for (const CharacterEntry& e : *list) {
            if (!Qualifies(e)) continue;
            const Vec3 v = e.ViewportPoint();
            if (!CharacterEntry::OnScreen(v, -0.01f)) continue;
            SceneObject& enemy = *e.Object();
            _keep.push_back(&enemy);
            SceneObject* bar = MarkFor(_bars, enemy, *proto, true);
            bar->SetActive(true);
            // Both parts of Offset are scaled by the height, so the shift keeps its proportions at
            // any aspect ratio. At 1280 x 720 the default 0.1 adds 72 pixels: a point at (0.5,
            // 0.5) puts the bar at (640, 432).
            bar->SetPosition({W * v.x + Offset.x * H, H * v.y + Offset.y * H, bar->Position().z});
        }
    }
    CleanUp(_bars);
    _keep.clear();

    if (const SceneObject* proto = ArrowPrototype.Get()) {
        for (const CharacterEntry& e : *list) {
            // An enemy whose bar was removed just above is no longer found here, so it gets its
            // arrow in the same frame.
            if (!Qualifies(e) || Lookup(_bars, e.Object())) continue;
            const Vec3 place = ArrowPlacement(e.ViewportPoint());
            SceneObject& enemy = *e.Object();
            _keep.push_back(&enemy);
            SceneObject* arrow = MarkFor(_away, enemy, *proto, false);
            arrow->SetActive(true);
            arrow->SetPosition({place.x * W, place.y * H, arrow->Position().z});
            const Vec3 angles = arrow->EulerAngles();
            arrow->SetEulerAngles({angles.x, angles.y, place.z});
        }
    }
    CleanUp(_away);
}

// Projects the world point through the main camera; without one the cross lands at (0, 0). The
// camera script calls this for each frame it holds a target, so the cross follows it.
void EnemyDisplayManager::TargetCrossON(Vec3 pos) {
    const Camera* cam = Camera::Main();
    const Vec3 v = cam ? cam->WorldToViewportPoint(pos) : Vec3{};
    if (ThirdPersonCamera* tpc = TPC.Get()) tpc->IsCrosshairEnabled = false;
    if (SceneObject* cross = targetCross.Get()) {
        cross->SetActive(true);
        cross->SetPosition({v.x * static_cast<float>(Screen::Width()),
                            v.y * static_cast<float>(Screen::Height()), cross->Position().z});
    }
}

void EnemyDisplayManager::TargetCrossOFF() {
    if (ThirdPersonCamera* tpc = TPC.Get()) tpc->IsCrosshairEnabled = true;
    if (SceneObject* cross = targetCross.Get()) cross->SetActive(false);
}

}  // namespace hp

using namespace hp;

HP_REGISTER(EnemyDisplayManager, "EnemyDisplayManager") {
    t.Field("HealthPrototype", &EnemyDisplayManager::HealthPrototype)
        .Field("ArrowPrototype", &EnemyDisplayManager::ArrowPrototype)
        .Field("targetCross", &EnemyDisplayManager::targetCross)
        .Field("Player", &EnemyDisplayManager::Player)
        .Field("Offset", &EnemyDisplayManager::Offset)
        .Field("TPC", &EnemyDisplayManager::TPC);
    t.Op("TargetCrossON", &EnemyDisplayManager::TargetCrossON)
        .Op("TargetCrossOFF", &EnemyDisplayManager::TargetCrossOFF);
}
