#pragma once
// The player's get-in/get-out switch, on the player's character and active while the player is
// on foot: it shows the on-foot control panel of the GameController while enabled and the car's
// while disabled, offers the get-in button while a car is within reach, and gets into that car
// when "GetInOutCar" is pressed. The car's CarEnterExit switches it off and on again.

#include <cstdint>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class CarEnterExit;
class GameController;

class PlayerEnterExit : public SceneScript {
public:
    // The on-screen (touch) controls are in use: only then does the get-in button show.
    bool mobileLayout = true;

    // The car the player could get into now; none when no car is within reach.
    CarEnterExit* CarInReach() const { return _inReach.Get(); }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnGUI() override;

private:
    // `Instance`, or the first one in the scene when it is none.
    static GameController* Controller();
    Ref<CarEnterExit> _inReach;
    uint64_t _enabledFrame = 0;
};

}  // namespace hp
