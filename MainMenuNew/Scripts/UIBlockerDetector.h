#pragma once
// Tells whether a screen point lies on the interface, so a tap there does not reach the scene.

#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"
#include "platform/Ui.h"

namespace hp {

class UIBlockerDetector : public SceneScript {
public:
    Ref<GraphicRaycaster> raycaster;
    Ref<EventSystem> eventSystem;

    // True when at least one interface element lies under `screenPosition` (pixels).
    bool IsTouchingUI(Vec2 screenPosition);

private:
    std::vector<RaycastResult> _results;  // reused: a tap test allocates nothing
};

}  // namespace hp
