/*
 * Awake collects the effect components from the gun's own object, and each of them may be missing.
 * Update advances `timer`, which measures both the pause between shots and the life of the
 * effects. Shoot sets it to zero, lights the effects and casts one ray, and DisableEffects puts
 * out the line and the lights. Shoot does not test the interval itself, so a direct call fires at
 * once.
 */
#include "NewScripts/PlayerShooting.h"

#include "NewScripts/BreakableGate.h"
#include "platform/CharacterHealth.h"
#include "platform/Input.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

void PlayerShooting::Awake() {
    shootableMask = LayerMask::GetMask({"Shootable"});
    gunParticles = GetComponent<ParticleSystem>();
    gunLine = GetComponent<LineRenderer>();
    gunAudio = GetComponent<AudioSource>();
    gunLight = GetComponent<Light>();
}

void PlayerShooting::Update() {
    timer += Time::DeltaTime();
    // Time beyond the interval is not carried over, since Shoot sets the timer to zero: with 0.04
    // s frames and the default 0.15 the shots come every 0.16 s.
    if (Input::GetButton("VehicleFire") && timer >= timeBetweenBullets) Shoot();
    // By default the effects end once 0.15 * 0.2 = 0.03 s have passed. A shot fired just above has
    // reset the timer, so its effects outlast this call.
    if (timer >= timeBetweenBullets * effectsDisplayTime) DisableEffects();
}

void PlayerShooting::Shoot() {
    timer = 0;
    const SceneObject& gun = Transform();
    if (AudioSource* a = gunAudio.Get()) a->Play();
    if (Light* l = gunLight.Get()) l->SetEnabled(true);
    if (Light* l = faceLight.Get()) l->SetEnabled(true);
    if (ParticleSystem* p = gunParticles.Get()) {
        // Stopped first so that the flash starts over with each shot, even if the last one is
        // still playing.
        p->Stop();
        p->Play();
    }
    LineRenderer* line = gunLine.Get();
    if (line) {
        line->SetEnabled(true);
        line->SetPosition(0, gun.Position());
    }
    shootRay = Ray(gun.Position(), gun.Forward());
    if (Physics::Raycast(shootRay, shootHit, range, shootableMask)) {
        SceneObject* target = shootHit.Object();
        // One shot costs a character `damagePerShot` once, and a gate the same.
        if (auto* health = target ? target->GetComponentInParent<CharacterHealth>() : nullptr)
            health->Deal(static_cast<float>(damagePerShot), shootHit.point);
        // Dealing damage may have destroyed the target; the handle tells.
        target = shootHit.Object();
        // The two lookups are independent: a target with both a character's health and a gate on
        // it or above takes both hits.
        if (auto* gate = target ? target->GetComponentInParent<BreakableGate>() : nullptr)
            gate->TakeDamage(damagePerShot, shootHit.point);
        if (line) line->SetPosition(1, shootHit.point);
    } else if (line) {
        // With nothing hit the tracer runs the full `range`.
        line->SetPosition(1, shootRay.origin + shootRay.direction * range);
    }
}

void PlayerShooting::DisableEffects() {
    if (LineRenderer* l = gunLine.Get()) l->SetEnabled(false);
    if (Light* l = faceLight.Get()) l->SetEnabled(false);
    if (Light* l = gunLight.Get()) l->SetEnabled(false);
}

HP_REGISTER(PlayerShooting, "PlayerShooting") {
    t.Field("damagePerShot", &PlayerShooting::damagePerShot)
        .Field("timeBetweenBullets", &PlayerShooting::timeBetweenBullets)
        .Field("range", &PlayerShooting::range)
        .Field("timer", &PlayerShooting::timer)
        .Field("faceLight", &PlayerShooting::faceLight)
        .Field("effectsDisplayTime", &PlayerShooting::effectsDisplayTime);
    t.Op("Shoot", &PlayerShooting::Shoot).Op("DisableEffects", &PlayerShooting::DisableEffects);
}

}  // namespace hp
