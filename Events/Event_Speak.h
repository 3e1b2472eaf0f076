#pragma once
// The talk volume by the stopped car: the player arriving on foot opens the dialogue with the
// driver; one who takes more than five seconds is reminded.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class CarEnterExit;

class Event_Speak : public SceneScript {
public:
    // The player has arrived.
    bool inTrig = false;
    // The chase has ended (set by Event_Hit).
    bool isEvent = false;
    // The reminder has been shown.
    bool isMes = false;
    // Seconds since the chase ended.
    float counter = 0.0f;
    // The dialogue panel (DialogeManager).
    Ref<SceneObject> talkPanel;
    // The player's car: the talk waits until the player is out of it.
    Ref<CarEnterExit> MOTO_CAR;

    void Awake() override;
    void OnTriggerStay(Collider& other) override;
    void Update() override;
};

}  // namespace hp
