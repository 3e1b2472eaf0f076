#pragma once
// A gate (or any obstacle) that shots break: the vehicle gun's, and the characters' guns and
// projectiles through "OnHit". At 0 health `objectToDestroy` is hidden and the debris effect
// plays; a broken gate ignores further damage.

#include <cstdint>

#include "platform/Hit.h"
#include "platform/Particles.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class BreakableGate : public SceneScript {
public:
    Ref<SceneObject> objectToDestroy;
    float Health = 100;
    float MaxHealth = 100;
    // Played once when the gate breaks; kept outside `objectToDestroy` so hiding it does not stop it.
    Ref<ParticleSystem> debris;

    void Deal(float amount);
    void TakeDamage(int32_t amount, Vec3 hitPoint);
    void OnHit(const Hit& hit);
};

}  // namespace hp
