/*
 * Answers the menu buttons by changing the time scale, clearing stored progress and loading
 * scenes. The handlers that close the pause or load a scene set the scale back to 1 first. New
 * game and main menu both go through Reset and differ in whether the save point is cleared, while
 * the two continue handlers load the active scene again without it.
 */
#include "NewScripts/GameMenu.h"

#include "NewScripts/SaveCarPosition.h"
#include "NewScripts/SaveObjectPosition.h"
#include "NewScripts/StorePage.h"
#include "platform/Device.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {
namespace {
// Not 0: game time creeps on, and real-time waits still run.
constexpr float kPausedTimeScale = 1e-6f;
}  // namespace

void GameMenu::OnBtnPause() {
    Time::SetTimeScale(kPausedTimeScale);
    pauseGui->SetActive(true);
}

void GameMenu::OnBtnContinue() {
    Time::SetTimeScale(1.0f);
    pauseGui->SetActive(false);
}

void GameMenu::OnBtnNewGame() {
    // The scale is global and would outlast the load, leaving the next scene at the paused speed.
    Time::SetTimeScale(1.0f);
    // Comes before the load because Reset works on the savers found in the current scene.
    Reset(true);
    Scene::LoadScene(Scene::ActiveSceneName());
}

void GameMenu::OnBtnMainMenu() {
    Time::SetTimeScale(1.0f);
    // With false the stored save point survives the trip to the main menu.
    Reset(false);
    Scene::LoadScene(mainMenuSceneName);
}

void GameMenu::OnBtnContinueWithAds() {
    Time::SetTimeScale(1.0f);
    Scene::LoadScene(Scene::ActiveSceneName());
}

void GameMenu::OnBtnContinueWithoutAds() {
    Time::SetTimeScale(1.0f);
    Scene::LoadScene(Scene::ActiveSceneName());
}

void GameMenu::OnBtnMore() { Device::OpenUrl(StorePage::Developer(accName)); }

void GameMenu::Reset(bool needResetSavePoint) {
    for (auto* saver : Scene::FindAll<SaveCarPosition>()) saver->Reset();
    for (auto* saver : Scene::FindAll<SaveObjectPosition>()) saver->Reset();
    if (needResetSavePoint) PrefStore::SetInt("SavePoint", 0);
    PrefStore::SetInt("Rifle", 0);
    PrefStore::SetInt("Score", 0);
}

HP_REGISTER(GameMenu, "GameMenu") {
    // The pause and continue handlers use pauseGui without a null check.
    t.Requires("pauseGui");
    t.Field("mainMenuSceneName", &GameMenu::mainMenuSceneName)
        .Field("pauseGui", &GameMenu::pauseGui)
        .Field("accName", &GameMenu::accName)
        .Field("continueWithAdsGui", &GameMenu::continueWithAdsGui)
        .Field("gameOverLabel", &GameMenu::gameOverLabel)
        .Field("recoveryButton", &GameMenu::recoveryButton);
    t.Op("OnBtnPause", &GameMenu::OnBtnPause)
        .Op("OnBtnContinue", &GameMenu::OnBtnContinue)
        .Op("OnBtnNewGame", &GameMenu::OnBtnNewGame)
        .Op("OnBtnMainMenu", &GameMenu::OnBtnMainMenu)
        .Op("OnBtnContinueWithAds", &GameMenu::OnBtnContinueWithAds)
        .Op("OnBtnContinueWithoutAds", &GameMenu::OnBtnContinueWithoutAds)
        .Op("OnBtnMore", &GameMenu::OnBtnMore);
}

}  // namespace hp
