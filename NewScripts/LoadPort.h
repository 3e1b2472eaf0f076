#pragma once
// The trigger at the edge of the town: the player, on foot or by car, is taken to the port behind
// a fade to the loading image.

#include <string>

#include "NewScripts/UIFader.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class LoadPort : public SceneScript {
public:
    Ref<UIFader> uiFader;
    std::string sceneName;

    void OnTriggerEnter(Collider& other) override;
    Routine LoadLevel(float delay);
};

}  // namespace hp
