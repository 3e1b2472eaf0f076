#pragma once
// Holds the two control panels (on foot, in a car) and the get-in/get-out button for the
// vehicle package's enter/exit component, which reaches it through `Instance`.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class GameController : public SceneScript {
public:
    Ref<SceneObject> carControls;
    Ref<SceneObject> tpsControls;
    Ref<SceneObject> buttonGetInOutCar;
    // The most recently created one; reads as none once its scene is gone.
    static inline Ref<GameController> Instance;

    void Awake() override { Instance = this; }
};

}  // namespace hp
