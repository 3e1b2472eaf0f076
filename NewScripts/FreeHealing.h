#pragma once
// The free-healing panel: while it is open the game runs at a thousandth of its speed; its
// watch button plays a rewarded ad whose reward heals the player and closes the panel, and
// with no ad ready it turns to its no-video page.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class FreeHealing : public SceneScript {
public:
    Ref<SceneObject> panelWatchVideo;
    Ref<SceneObject> panelNoVideo;
    float savedTimeScale = 0;

    static constexpr float kHealAmount = 50;
    static constexpr float kOpenTimeScale = 0.001f;

    void OnEnable() override;
    void OnDisable() override;
    void ShowAdsReward();
    void Reward();
};

}  // namespace hp
