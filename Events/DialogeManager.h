#pragma once
// The two-page dialogue with the stopped car's driver: the driver's page, then the player's;
// the last click sends the player on to the port. Clicks in a page's first second only count.

#include <cstdint>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class DialogeManager : public SceneScript {
public:
    // The driver's page.
    Ref<SceneObject> carPanel;
    // The player's page.
    Ref<SceneObject> playerPanel;
    // Game time when the current page opened.
    float currentTime = 0.0f;
    // Pages passed.
    int32_t counter = 0;

    void OnEnable() override;
    void OnPointerClick(const PointerEvent& e) override;
};

}  // namespace hp
