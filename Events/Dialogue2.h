#pragma once
// A one-page dialogue (the rifle reminder): a click after its first two seconds closes it.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Dialogue2 : public SceneScript {
public:
    // The page.
    Ref<SceneObject> playerPanel;
    // Game time when it opened.
    float currentTime = 0.0f;

    void OnEnable() override;
    void OnPointerClick(const PointerEvent& e) override;
};

}  // namespace hp
