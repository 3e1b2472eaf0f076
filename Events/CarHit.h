#pragma once
// On a player car: an enemy run down while the player drives is badly hurt.

#include <vector>

#include "platform/Audio.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class CarEnterExit;

class CarHit : public SceneScript {
public:
    // The car's own enter/exit component, found before the first frame.
    Ref<CarEnterExit> car;
    // One of them plays at random for each enemy run down.
    std::vector<AudioClip> crash;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
