#pragma once
// The main menu's buttons: play (a new game goes through the briefing, a stored save point
// goes straight into the game scene), quit, and the two store pages.

#include <string>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class MainMenu : public SceneScript {
public:
    std::string briefSceneName;
    std::string gameSceneName;
    std::string accName;
    std::string gameBundle;
    Ref<SceneObject> menuGui;
    Ref<SceneObject> menuGuiAmazon;
    Ref<SceneObject> loadingGui;

    void OnBtnPlay();
    void OnBtnQuit();
    void OnBtnMore();
    void OnBtnRate();
};

}  // namespace hp
