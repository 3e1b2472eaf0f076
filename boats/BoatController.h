#pragma once
// Drives a boat from the keyboard: Q and D the rudder, Z ahead and S astern (each the other's
// brake), and a gear change only with the engine stopped.

#include "platform/Floating.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class BoatController : public SceneScript {
public:
    Ref<BoatPropulsion> ship;
    bool forward = true;

    void Update() override;
};

}  // namespace hp
