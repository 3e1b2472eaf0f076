/*
 * Enabling and disabling this script swap the on-foot and car control panels. Update stores the
 * nearest car in reach and, on a press, asks that car to take the player in, passing itself along.
 * OnGUI reads the stored car to decide on the button. The panels, the button and the
 * GameController may each be absent, and that step is then skipped.
 */
#include "NewScripts/PlayerEnterExit.h"

#include "NewScripts/GameController.h"
#include "platform/Input.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Vehicles.h"

namespace hp {

HP_REGISTER(PlayerEnterExit, "PlayerEnterExit") { t.Field("mobileLayout", &PlayerEnterExit::mobileLayout); }

GameController* PlayerEnterExit::Controller() {
    if (GameController* g = GameController::Instance.Get()) return g;
    return Scene::FindFirst<GameController>();
}

void PlayerEnterExit::OnEnable() {
    _enabledFrame = Time::FrameCount();
    GameController* g = Controller();
    if (!g) return;
    if (SceneObject* o = g->tpsControls.Get()) o->SetActive(true);
    if (SceneObject* o = g->carControls.Get()) o->SetActive(false);
}

void PlayerEnterExit::OnDisable() {
    GameController* g = Controller();
    if (!g) return;
    if (SceneObject* o = g->tpsControls.Get()) o->SetActive(false);
    if (SceneObject* o = g->carControls.Get()) o->SetActive(true);
}

void PlayerEnterExit::Update() {
    // Refreshed even in the frame of enabling, so CarInReach and the button are current although
    // the press is ignored.
    _inReach = CarEnterExit::NearestInReach(Transform().Position());
    // The press that just got the player out must not get them straight back in.
    if (Time::FrameCount() == _enabledFrame) return;
    if (CarEnterExit* car = _inReach.Get(); car && Input::GetButtonDown("GetInOutCar"))
        car->GetIn(*Object(), this);
}

void PlayerEnterExit::OnGUI() {
    GameController* g = Controller();
    SceneObject* button = g ? g->buttonGetInOutCar.Get() : nullptr;
    if (!button) return;
    // Hiding does not depend on the layout; with `mobileLayout` off and a car in reach the button
    // is left as it was.
    if (!_inReach) {
        button->SetActive(false);
    } else if (mobileLayout) {
        button->SetActive(true);
    }
}

}  // namespace hp
