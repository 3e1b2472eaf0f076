#pragma once
// On the police car: the light bar toggles the first time the player gets in.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class CarEnterExit;

class Event_Light : public SceneScript {
    // This car's own enter/exit component, found before the first frame.
    Ref<CarEnterExit> _car;

public:
    // True until the light bar has been switched.
    bool first = true;

    void Start() override;
    void Update() override;
};

}  // namespace hp
