#pragma once
// Fires a scene event when a new touch lands on an object of the chosen layers, unless it lands
// on the interface first.

#include "MainMenuNew/Scripts/UIBlockerDetector.h"
#include "platform/EventBinding.h"
#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class TapDetector : public SceneScript {
public:
    EventBinding OnTouch;
    LayerMask tapLayer;
    Ref<UIBlockerDetector> uiDetector;

    void HandleTouchControl();

    void Update() override { HandleTouchControl(); }
};

}  // namespace hp
