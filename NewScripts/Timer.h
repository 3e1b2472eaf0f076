#pragma once
// A 15-second countdown on screen, restarted whenever its object is shown; at 0 the game-over
// text replaces it.

#include "platform/Ref.h"
#include "platform/SceneScript.h"
#include "platform/Ui.h"

namespace hp {

class Timer : public SceneScript {
public:
    Ref<SceneObject> timerPanel;
    Ref<SceneObject> gameOverText;
    Ref<Text> text;
    bool started = false;
    float time = 0.0f;

    void OnEnable() override;
    void Start() override;
    void Update() override;
};

}  // namespace hp
