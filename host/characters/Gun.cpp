/*
 * Fires single rays towards a target, limited by a clip, a cooldown between shots and a reload,
 * with recoil that turns later shots aside. TryFire spends the round, casts the ray and passes the
 * hit on, first as a message and then as damage to the health component. Tick runs the timers down
 * and lets recoil fade, so without it the gun neither cools down nor finishes reloading.
 */
#include "platform/Gun.h"

#include <algorithm>
#include <cmath>

#include "host/trace/Trace.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/Random.h"

namespace hp {

HP_REGISTER(Gun, "Gun") {
    t.Field("ClipSize", &Gun::ClipSize)
        .Field("ShotsInClip", &Gun::ShotsInClip)
        .Field("ReloadTime", &Gun::ReloadTime)
        .Field("FireInterval", &Gun::FireInterval)
        .Field("Damage", &Gun::Damage)
        .Field("Range", &Gun::Range)
        .Field("Recoil", &Gun::Recoil)
        .Field("RecoilRecovery", &Gun::RecoilRecovery)
        .Field("RecoilAngle", &Gun::RecoilAngle)
        .Field("Mask", &Gun::Mask);
    t.Op("Reload", &Gun::Reload);
}

float Gun::ReloadProgress() const {
    if (!IsReloading() || ReloadTime <= 0) return 0;
    // With a ReloadTime of 2 and 0.5 left this gives 0.75.
    return 1.0f - _reloadLeft / ReloadTime;
}

bool Gun::CanFire() const { return ShotsInClip > 0 && !IsReloading() && _cooldown <= 0; }

void Gun::Reload() {
    if (IsReloading() || ShotsInClip >= ClipSize) return;
    // Tick fills the clip only when a positive time runs out, so a reload time of 0 still needs a
    // tiny amount to count down.
    _reloadLeft = std::max(ReloadTime, 1e-6f);
}

// A separately set origin lasts until the next Tick clears its flag; after that the gun's own
// position serves.
Vec3 Gun::Origin() const { return _hasFireFrom ? _fireFrom : Transform().Position(); }

Vec3 Gun::TargetDirection() const {
    // A holder's fire target counts as soon as it is written: a fighter checks its aim ray in
    // the same frame it aims, before its motor steps.
    const CharacterMotor* owner = _owner.Get();
    Vec3 target = owner ? owner->FireTarget : _target;
    Vec3 d = (target - Origin()).Normalized();
    // A target exactly at the origin gives no direction, so the gun's forward is used.
    return d == Vec3{} ? Transform().Forward() : d;
}

Vec3 Gun::Direction() const {
    Vec3 d = TargetDirection();
    if (_recoil <= 0) return d;
    // Recoil runs from 0 to 1 and scales the angle: at 0.5 with a RecoilAngle of 4, yaw strays by
    // up to 2 degrees either way.
    float k = _recoil * RecoilAngle;
    Vec3 right = Vec3::Cross(Vec3::Up(), d).Normalized();
    Quat turn = Quat::AngleAxis(_recoilYaw * k, Vec3::Up());
    // The negative angle tips the shot upwards. Aiming straight up or down leaves no right axis,
    // and only the yaw applies.
    if (right != Vec3{}) turn = turn * Quat::AngleAxis(-_recoilPitch * k, right);
    return (turn * d).Normalized();
}

bool Gun::AimRaycast(RaycastHit& hit) const {
    // Past the shooter's own body and what it carries.
    CharacterMotor* owner = _owner.Get();
    return Physics::RaycastSkipping(Ray{Origin(), Direction()}, hit, Range, Mask,
                                    QueryTriggerInteraction::Ignore, owner ? owner->Object() : nullptr);
}

// Returns true for any shot spent, including a miss; false means nothing changed.
bool Gun::TryFire() {
    if (!CanFire()) return false;
    --ShotsInClip;
    _cooldown = FireInterval;
    ++_shotsFired;
    RaycastHit rh;
    // The ray is cast before the recoil is raised, so this shot still flies with the deflection
    // AimRaycast showed beforehand.
    bool hitSomething = AimRaycast(rh);
    // The next shot turns aside a little more, in a new direction.
    _recoil = std::min(_recoil + Recoil, 1.0f);
    _recoilYaw = Random::Range(-1.0f, 1.0f);
    _recoilPitch = Random::Range(0.3f, 1.0f);
    if (ShotsInClip <= 0) Reload();

    CharacterMotor* owner = _owner.Get();
    SceneObject* shooter = owner ? owner->Object() : Object();
    if (!hitSomething) {
        if (trace::Enabled()) trace::Line("shot").Add("shooter", shooter ? shooter->Path() : std::string());
        return true;
    }
    SceneObject* target = rh.Object();
    CharacterHealth* health = target ? target->GetComponentInParent<CharacterHealth>() : nullptr;
    // A hit on a child collider is credited to the object that carries the health, which then
    // receives the message.
    if (health) target = health->Object();
    if (trace::Enabled())
        trace::Line("hit")
            .Add("shooter", shooter ? shooter->Path() : std::string())
            .Add("target", target ? target->Path() : std::string())
            .AddPoint("point", rh.point.x, rh.point.y, rh.point.z)
            .Add("damage", Damage);
    Hit record{rh.point, rh.normal, Damage, Ref<SceneObject>(shooter)};
    if (target) target->SendMessage("OnHit", record);
    // "OnHit" may have removed the target; the handle tells.
    Ref<CharacterHealth> h(health);
    if (h) h->Deal(Damage, rh.point);
    return true;
}

void Gun::Tick(float dt) {
    _hasFireFrom = false;
    if (_cooldown > 0) _cooldown -= dt;
    if (_reloadLeft > 0) {
        _reloadLeft -= dt;
        if (_reloadLeft <= 0) {
            _reloadLeft = 0;
            // The clip is filled in one go at the end, so rounds don't trickle in during the
            // reload.
            ShotsInClip = ClipSize;
        }
    }
    _recoil = std::max(0.0f, _recoil - RecoilRecovery * dt);
}

}  // namespace hp
