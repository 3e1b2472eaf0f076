#pragma once
// On the police car: the light bar toggles the first time the player gets in.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class CarEnterExit;

class Event_Light : public SceneScript {
public:
    // True until the light bar has been switched.
    bool first = true;

    void Start() override;
    void Update() override;

private:
    Ref<CarEnterExit> _car;
};

}  // namespace hp
