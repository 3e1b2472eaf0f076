#pragma once
// The heal button of the game screen: a rewarded ad, when one is ready, adds health to the
// player's character.

#include "platform/CharacterHealth.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class AddHealth : public SceneScript {
public:
    // The button and its dialogs: scene wiring only.
    Ref<SceneObject> addHealthBtn;
    Ref<SceneObject> addHealthDlg;
    Ref<SceneObject> noVideoAdsDlg;
    Ref<SceneObject> noVideoAdsDlgRecover;
    Ref<CharacterHealth> health;

    static constexpr float kHealAmount = 50;

    void Start() override;
    void FindHealth();
    void OnBtnAddHealth();
    void Reward();
};

}  // namespace hp
