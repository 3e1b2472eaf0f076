#pragma once
// A volume of the menu street where passers-by leave it: one that walks in is hidden.

#include "platform/Physics.h"
#include "platform/SceneScript.h"

namespace hp {

class DestroyTrigger : public SceneScript {
public:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
