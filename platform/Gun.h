#pragma once
// A character's gun, on its own object (the muzzle: shots start at its position). Its motor
// raises it, aims it at the fire target and pulls the trigger; each shot is a ray from the
// muzzle (or the fire-from point) towards the fire target, turned aside by the recoil. A hit
// sends "OnHit" with a Hit record to the object hit and damages the CharacterHealth there.
// An empty clip reloads by itself; Reload() starts one early.

#include "platform/Hit.h"
#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class CharacterMotor;

class Gun : public Component {
public:
    int ClipSize = 15;
    int ShotsInClip = 15;
    float ReloadTime = 1.5f;     // seconds
    float FireInterval = 0.15f;  // seconds between shots
    float Damage = 10;
    float Range = 100;
    // Recoil intensity added per shot, and lost per second; a shot turns aside by up to
    // RecoilAngle degrees at intensity 1.
    float Recoil = 0.3f;
    float RecoilRecovery = 2.0f;
    float RecoilAngle = 4.0f;
    LayerMask Mask{Physics::DefaultRaycastLayers};

    // The character holding it, set by its motor.
    CharacterMotor* Owner() const { return _owner.Get(); }

    bool IsReloading() const { return _reloadLeft > 0; }
    float ReloadProgress() const;  // 0..1 while reloading
    bool CanFire() const;          // loaded, not reloading, the interval has passed
    // Starts a reload unless the clip is full or one is under way.
    void Reload();

    // Where shots start: the fire-from point given this frame, else the muzzle.
    Vec3 Origin() const;
    // The aim direction with the recoil turn, and the plain direction to the fire target.
    Vec3 Direction() const;
    Vec3 TargetDirection() const;
    float RecoilIntensity() const { return _recoil; }
    // The gun's own aim ray (from Origin along Direction, up to Range): the nearest hit that is
    // not the holder. False when it meets nothing.
    bool AimRaycast(RaycastHit& hit) const;

    // The shots fired so far, for the trace and the tests.
    int ShotsFired() const { return _shotsFired; }

    // Driven by the holding motor.
    void SetOwner(CharacterMotor* m) { _owner = m; }
    // Where a gun nobody holds aims; a held gun aims at its holder's fire target as written.
    void SetTarget(Vec3 target) { _target = target; }
    void SetFireFrom(Vec3 p) {
        _fireFrom = p;
        _hasFireFrom = true;
    }
    // Fires one shot if it can; true when it did.
    bool TryFire();
    // Time passes: interval, reload, recoil; the fire-from point lasts one frame.
    void Tick(float dt);
    // A weapon change drops a reload under way.
    void CancelReload() { _reloadLeft = 0; }

private:
    Ref<CharacterMotor> _owner;
    Vec3 _target{};
    Vec3 _fireFrom{};
    bool _hasFireFrom = false;
    float _cooldown = 0;
    float _reloadLeft = 0;
    float _recoil = 0;
    float _recoilYaw = 0, _recoilPitch = 0;  // the turn of the current kick, degrees at intensity 1
    int _shotsFired = 0;
};

}  // namespace hp
