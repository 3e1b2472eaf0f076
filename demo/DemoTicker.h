#pragma once
// The demo scene's driver: it shows the loop running with a routine, a delayed call and a
// message to its listener; nothing else depends on it.

#include <string>

#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class DemoTicker : public SceneScript {
public:
    int ticks = 3;
    float interval = 0.5f;
    std::string greeting = "hello";
    Ref<SceneObject> listener;

    void Start() override;
    Routine Tick();
    void Delayed();
};

}  // namespace hp
