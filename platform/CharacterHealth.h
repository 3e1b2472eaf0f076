#pragma once
// A character's (or any target's) health: damage, regeneration, death. Health is kept between 0
// and MaxHealth after every frame and stays at 0 once the character is dead. Death marks the
// character dead, sends "OnDead" to the scripts of its object and invokes `onDead`.
//
// The experience rules: when enabled (and DontChangeInitHealth is off) an "Enemy" gets
// MaxHealth = PlayerXP + 30 within 30..100, and the "Player" regenerates 0.5 per second past
// 10 points of experience, else 1; an "Enemy" with a navigation agent that dies earns one point.

#include "platform/EventBinding.h"
#include "platform/Math.h"
#include "platform/SceneScript.h"

namespace hp {

class CharacterHealth : public SceneScript {
public:
    float Health = 100;
    float MaxHealth = 100;
    // Health points per second while alive.
    float Regeneration = 0;
    // Keeps the values of the scene file instead of the experience rules.
    bool DontChangeInitHealth = false;
    // Invoked once, when the character dies (after "OnDead").
    EventBinding onDead;

    bool IsDead() const { return _isDead; }
    bool IsAlive() const { return !_isDead; }

    // Lowers the health; at 0 or below the character dies. Ignored once dead.
    void Deal(float amount);
    void Deal(float amount, Vec3 hitPoint);
    // The point of the last damage that came with one.
    Vec3 LastHitPoint() const { return _lastHitPoint; }

    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;

private:
    void Clamp();
    void Die();

    bool _isDead = false;
    Vec3 _lastHitPoint{};
};

}  // namespace hp
