/*
 * Keeps a character's hit points within range while damage lowers them and regeneration raises
 * them each frame. Deal is the way into death: Die latches _isDead and then tells the object and
 * the onDead listeners, after which further damage is ignored.
 */
#include "platform/CharacterHealth.h"

#include <algorithm>

#include "platform/PlayerExperience.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

HP_REGISTER(CharacterHealth, "CharacterHealth") {
    t.Field("Health", &CharacterHealth::Health)
        .Field("MaxHealth", &CharacterHealth::MaxHealth)
        .Field("Regeneration", &CharacterHealth::Regeneration)
        .Field("DontChangeInitHealth", &CharacterHealth::DontChangeInitHealth)
        .Field("onDead", &CharacterHealth::onDead);
    t.Op("Deal", static_cast<void (CharacterHealth::*)(float)>(&CharacterHealth::Deal));
}

namespace {
// By registered name, so health does not depend on the navigation service being linked in.
bool HasNavigationAgent(const SceneObject& obj) {
    for (auto& c : obj.Components())
        if (c && !c->IsDestroyed() && c->TypeName() == "NavMeshAgent") return true;
    return false;
}
}  // namespace

// An enemy's maximum grows with the player's experience: 20 points give 50, and 70 or more give
// 100. Health is only ever lowered to it, not filled up.
void CharacterHealth::OnEnable() {
    if (DontChangeInitHealth) return;
    const SceneObject& obj = Transform();
    if (obj.CompareTag("Enemy")) {
        MaxHealth = static_cast<float>(std::clamp(PlayerExperience::ExperiencePoints() + 30, 30, 100));
        Health = std::min(Health, MaxHealth);
    } else if (obj.CompareTag("Player")) {
        Regeneration = PlayerExperience::ExperiencePoints() > 10 ? 0.5f : 1.0f;
    }
}

void CharacterHealth::Deal(float amount) {
    if (_isDead) return;
    Health -= amount;
    if (Health <= 0) Die();
}

// The point is stored first so that handlers run by Die already find it.
void CharacterHealth::Deal(float amount, Vec3 hitPoint) {
    if (_isDead) return;
    _lastHitPoint = hitPoint;
    Deal(amount);
}

// The flag is set before anyone is told, so a handler that deals damage again cannot start a
// second death.
void CharacterHealth::Die() {
    Health = 0;
    _isDead = true;
    SceneObject& obj = Transform();
    obj.SendMessage("OnDead");
    if (obj.CompareTag("Enemy") && HasNavigationAgent(obj)) PlayerExperience::AddExperience(1);
    onDead.Invoke();
}

void CharacterHealth::Clamp() {
    if (_isDead)
        Health = 0;
    else
        Health = std::clamp(Health, 0.0f, std::max(MaxHealth, 0.0f));
}

void CharacterHealth::Update() {
    if (!_isDead && Regeneration > 0) Health += Regeneration * Time::DeltaTime();
    Clamp();
}

void CharacterHealth::LateUpdate() { Clamp(); }

}  // namespace hp
