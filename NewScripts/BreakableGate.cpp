/*
 * Leads both damage entry points into Deal, which lowers Health and, on the hit that takes it to 0
 * or below, hides the object and starts the debris.
 */
#include "NewScripts/BreakableGate.h"

#include "platform/Device.h"
#include "platform/NumberFormat.h"
#include "platform/Registry.h"

namespace hp {

void BreakableGate::Deal(float amount) {
    // Makes the break happen once: with 10 left, a hit of 25 leaves -15, and the next hit returns
    // here.
    if (Health <= 0) return;
    Health -= amount;
    Debug::Log(NumberFormat::General(Health, 7));
    if (Health > 0) return;
    if (SceneObject* o = objectToDestroy.Get()) o->SetActive(false);
    if (ParticleSystem* p = debris.Get()) p->Play();
}

void BreakableGate::TakeDamage(int32_t amount, Vec3) { Deal(static_cast<float>(amount)); }

void BreakableGate::OnHit(const Hit& hit) { Deal(hit.damage); }

HP_REGISTER(BreakableGate, "BreakableGate") {
    t.Field("objectToDestroy", &BreakableGate::objectToDestroy)
        .Field("Health", &BreakableGate::Health)
        .Field("MaxHealth", &BreakableGate::MaxHealth)
        .Field("debris", &BreakableGate::debris);
    t.Op("Deal", &BreakableGate::Deal).Op("OnHit", &BreakableGate::OnHit);
}

}  // namespace hp
