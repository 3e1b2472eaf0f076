#pragma once
// The mission's event manager, one per mission scene and reached through `instance`: the score
// on screen, the story event whose action button is on offer, and the rifle pick-up.

#include <cstdint>
#include <string>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Message;
class Text;

class EventManager : public SceneScript {
public:
    // The most recently created event manager; reads as none once its scene is gone.
    static inline Ref<EventManager> instance;

    // The scene-object name of the story trigger that last offered the action button.
    std::string currentEvent;
    Ref<Message> message;
    // Only travels between the scenes and the store; nothing in play adds to it.
    int32_t currentScore = 0;
    Ref<SceneObject> eventButton;
    Ref<Text> score;
    Ref<SceneObject> John;
    Ref<SceneObject> RevolverUI;
    Ref<SceneObject> RifleUI;

    void Awake() override;
    void Start() override;
    void Update() override;

    // Arms the player with the rifle; silent when a continued game gives it back.
    void TakeRifle();
    // The action button's click.
    void EventButton();

private:
    void ShowScore();
    int32_t _shownScore = 0;
    bool _scoreShown = false;
};

}  // namespace hp
