#include "NewScripts/MainMenu.h"

#include "NewScripts/StorePage.h"
#include "platform/Device.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void MainMenu::OnBtnPlay() {
    PrefStore::SetInt("Score", 0);
    PrefStore::SetInt("Rifle", 0);
    // The two player vehicles start from their scene places again.
    for (const char* key : {"VAN_pos", "VAN_rot", "PoliceCar_pos", "PoliceCar_rot"})
        PrefStore::DeleteKey(key);
    menuGui->SetActive(false);
    if (menuGuiAmazon) menuGuiAmazon->SetActive(false);
    loadingGui->SetActive(true);
    // Every start from the main menu is in easy mode.
    PrefStore::SetInt("Skill", 0);
    // The stored save point survives the menu: play continues a game.
    if (PrefStore::GetInt("SavePoint", 0) == 0) {
        Scene::LoadScene(briefSceneName);
    } else {
        Scene::LoadScene(gameSceneName);
    }
}

void MainMenu::OnBtnQuit() { Device::Quit(); }

void MainMenu::OnBtnMore() { Device::OpenUrl(StorePage::Developer(accName)); }

void MainMenu::OnBtnRate() { Device::OpenUrl(StorePage::Details(gameBundle)); }

HP_REGISTER(MainMenu, "MainMenu") {
    t.Requires("menuGui", "loadingGui");
    t.Field("briefSceneName", &MainMenu::briefSceneName)
        .Field("gameSceneName", &MainMenu::gameSceneName)
        .Field("accName", &MainMenu::accName)
        .Field("gameBundle", &MainMenu::gameBundle)
        .Field("menuGui", &MainMenu::menuGui)
        .Field("menuGuiAmazon", &MainMenu::menuGuiAmazon)
        .Field("loadingGui", &MainMenu::loadingGui);
    t.Op("OnBtnPlay", &MainMenu::OnBtnPlay)
        .Op("OnBtnQuit", &MainMenu::OnBtnQuit)
        .Op("OnBtnMore", &MainMenu::OnBtnMore)
        .Op("OnBtnRate", &MainMenu::OnBtnRate);
}

}  // namespace hp
