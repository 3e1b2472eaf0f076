/*
 * Runs an enemy's marks through a chain: OnEnable starts FindMiniMap, which finds the map and
 * starts ShowIcon, which creates both icons. From then on Update picks one of the two each frame
 * and places it from the positions of the enemy, the main character and the player's arrow. OnDead
 * removes the pair, and _dead keeps a later enabling from making another.
 */
#include "NewScripts/EnemyIcon.h"

#include "NewScripts/MiniMap.h"
#include "platform/CharacterHealth.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void EnemyIcon::OnEnable() {
    m_transform = Object();
    // Icons made before a disable only need showing again; the search runs once per enabling.
    if (!indicatorFar && !indicatorNear && !_dead) StartRoutine(FindMiniMap());
}

void EnemyIcon::OnDisable() {
    // A disabled enemy shows no mark until it is back.
    if (SceneObject* o = indicatorFar.Get()) o->SetActive(false);
    if (SceneObject* o = indicatorNear.Get()) o->SetActive(false);
}

// The icons are objects instantiated on their own, so they are destroyed here together with the
// script.
void EnemyIcon::OnDestroy() { DestroyIcons(); }

Routine EnemyIcon::FindMiniMap() {
    co_await WaitSeconds{0.9f};
    miniMap = Scene::FindFirst<MiniMap>();
    if (miniMap) {
        StartRoutine("ShowIcon");
    } else {
        // Removes this script only, not the enemy it sits on.
        Scene::Destroy(this);
    }
}

Routine EnemyIcon::ShowIcon() {
    co_await WaitSeconds{0.1f};
    // An enemy killed within its first second gets no marks; one pair per enemy at most.
    if (_dead || IsDead() || indicatorFar || indicatorNear) co_return;
    if (SceneObject* t = iconTemplateFar.Get())
        indicatorFar = Scene::Instantiate(*t, Vec3{}, Quat::Identity());
    if (SceneObject* t = iconTemplateNear.Get())
        indicatorNear = Scene::Instantiate(*t, Vec3{}, Quat::Identity());
    m_transformIndicatorFar = indicatorFar;
    m_transformIndicatorNear = indicatorNear;
}

// An enemy without a CharacterHealth counts as alive.
bool EnemyIcon::IsDead() const {
    auto* health = GetComponent<CharacterHealth>();
    return health && health->IsDead();
}

void EnemyIcon::DestroyIcons() {
    if (SceneObject* o = indicatorFar.Get()) Scene::Destroy(o);
    if (SceneObject* o = indicatorNear.Get()) Scene::Destroy(o);
    // Cleared so that Update stops at its first check and a second call, such as OnDestroy after
    // OnDead, finds nothing to destroy.
    indicatorFar = nullptr;
    indicatorNear = nullptr;
}

void EnemyIcon::OnDead() {
    _dead = true;
    DestroyIcons();
}

void EnemyIcon::Update() {
    MiniMap* map = miniMap.Get();
    SceneObject* farIcon = indicatorFar.Get();
    SceneObject* nearIcon = indicatorNear.Get();
    if (!map || !farIcon || !nearIcon) return;
    SceneObject* character = map->mainCharacter.Get();
    if (!character) return;
    const Vec3 e = Transform().Position();
    const Vec3 m = character->Position();
    // The squared distance, height included, is compared with a squared limit, which saves a
    // square root.
    if ((e - m).SqrMagnitude() < MiniMap::kNearDistanceSq) {
        farIcon->SetActive(false);
        nearIcon->SetActive(true);
        const Vec3 own = nearIcon->EulerAngles();
        // The icon follows the enemy's x and z at a fixed height; its pitch is set to 90 degrees
        // while its own yaw and roll are kept.
        nearIcon->SetPositionAndRotation({e.x, MiniMap::kNearIconHeight, e.z}, Quat::Euler(90, own.y, own.z));
        return;
    }
    SceneObject* playerIcon = map->playerIndicatorTransform.Get();
    // Only the far icon needs the arrow, so a near enemy is marked even without one.
    if (!playerIcon) return;
    farIcon->SetActive(true);
    nearIcon->SetActive(false);
    const Vec3 i = playerIcon->Position();
    farIcon->SetPosition(MiniMap::RingPosition(i, m, e));
    farIcon->LookAt(i);
}

HP_REGISTER(EnemyIcon, "EnemyIcon") {
    t.Field("iconTemplateFar", &EnemyIcon::iconTemplateFar)
        .Field("iconTemplateNear", &EnemyIcon::iconTemplateNear)
        .Field("miniMap", &EnemyIcon::miniMap);
    t.Op("OnDead", &EnemyIcon::OnDead)
        .Op("FindMiniMap", &EnemyIcon::FindMiniMap)
        .Op("ShowIcon", &EnemyIcon::ShowIcon);
}

}  // namespace hp
