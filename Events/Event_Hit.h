#pragma once
// The end of the chase: the chased car touching this volume, or crawling about in it for two
// seconds, is stopped by a brake zone, the theme fades out and the talk trigger by the car wakes.

#include <cstdint>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Rigidbody;

class Event_Hit : public SceneScript {
public:
    // Holds the Event_Speak talk trigger; hidden until the chase ends.
    Ref<SceneObject> EventSpeak;
    Ref<Rigidbody> rbCarAI;
    // Copied at the chased car to stop it; kept hidden in the scene.
    Ref<SceneObject> brakeZone;
    // Seconds the chased car has spent slowly inside the volume.
    float counter = 0.0f;
    // Entries of the chased car.
    int32_t counterHit = 0;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void Update() override;
};

}  // namespace hp
