#pragma once
// A volume in front of a gate: a car driving in frees the gate's parts to be pushed open.

#include <vector>

#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class GateTrigger : public SceneScript {
public:
    std::vector<Ref<Rigidbody>> gate;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
