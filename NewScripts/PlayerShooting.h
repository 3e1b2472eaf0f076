#pragma once
// A car's gun: while enabled and the on-screen button "VehicleFire" is held it fires along its
// object's forward at most every `timeBetweenBullets`, with sound, lights, muzzle flash and a
// tracer, hitting only the layer "Shootable": characters lose `damagePerShot`, gates break.

#include <cstdint>

#include "platform/Audio.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/Ray.h"
#include "platform/Ref.h"
#include "platform/Rendering.h"
#include "platform/SceneScript.h"

namespace hp {

class PlayerShooting : public SceneScript {
public:
    int32_t damagePerShot = 20;
    float timeBetweenBullets = 0.15f;
    float range = 100;
    float timer = 0;
    Ray shootRay;
    RaycastHit shootHit;
    LayerMask shootableMask;
    Ref<ParticleSystem> gunParticles;
    Ref<LineRenderer> gunLine;
    Ref<AudioSource> gunAudio;
    Ref<Light> gunLight;
    Ref<Light> faceLight;
    float effectsDisplayTime = 0.2f;

    void Awake() override;
    void Update() override;
    void Shoot();
    void DisableEffects();
};

}  // namespace hp
