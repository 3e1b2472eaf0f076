#pragma once
// A crate that stays put until a car drives into it.

#include "platform/SceneScript.h"

namespace hp {

class InteractiveCrate : public SceneScript {
public:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
