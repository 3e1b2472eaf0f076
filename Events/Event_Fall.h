#pragma once
// The hanging container: when the target holding it is shot down, the cables go, the container
// drops into the water with the enemies standing on it, and the splash finishes them.

#include <vector>

#include "platform/Audio.h"
#include "platform/CharacterMotor.h"
#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class Event_Fall : public SceneScript {
public:
    std::vector<Ref<SceneObject>> cable;
    Ref<Rigidbody> container;
    std::vector<Ref<CharacterMotor>> enemies;
    AudioClip fallingMans;
    AudioClip inWater;
    float waitTime = 0.0f;
    Ref<SceneObject> splash;

    // Sent by the character health on this object when it dies.
    void OnDead();
    Routine Fall();

private:
    bool AnyEnemyAlive() const;
};

}  // namespace hp
