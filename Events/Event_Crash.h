#pragma once
// A wall or obstacle on the route: a car driven into it fast blows up the front, throws the
// player out and hurts them badly.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Event_Crash : public SceneScript {
public:
    // Copied as the crash effect; kept hidden in the scene.
    Ref<SceneObject> explosion;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
