#pragma once
// The in-game menu: pause and resume, new game, back to the main menu, and the continue
// buttons of the defeat panel. Every scene load from here runs at the normal time scale.

#include <string>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class GameMenu : public SceneScript {
public:
    std::string mainMenuSceneName;
    Ref<SceneObject> pauseGui;
    std::string accName;
    // The defeat panel's parts: scene wiring only.
    Ref<SceneObject> continueWithAdsGui;
    Ref<SceneObject> gameOverLabel;
    Ref<SceneObject> recoveryButton;

    void OnBtnPause();
    void OnBtnContinue();
    void OnBtnNewGame();
    void OnBtnMainMenu();
    void OnBtnContinueWithAds();
    void OnBtnContinueWithoutAds();
    void OnBtnMore();

private:
    // Forgets the saved places of this scene's savers, the rifle and the score; the save point
    // too when asked.
    void Reset(bool needResetSavePoint);
};

}  // namespace hp
