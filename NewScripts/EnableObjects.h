#pragma once
// Shows a sector's contents when its save point is reached (not when one behind the stored save
// point is walked into again), and moves the mini-map's guidance on to the next sector.

#include <vector>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class EnableObjects : public SceneScript {
public:
    std::vector<Ref<SceneObject>> obj;
    // Arms this script (its own switch, apart from the component's enabled state). Scene files
    // set it as "armed": "enabled" there is the component's enabled state.
    bool enabled = true;
    bool enableByTPS = true;
    bool enableByCar = false;
    bool triggered = false;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
