/*
 * Polls the clock each frame and, once ten seconds have passed, switches the lights, starts the
 * routine of banners and plays the theme. The onWork flag keeps later frames from doing it again
 * while the routine runs.
 */
#include "Events/TownText.h"

#include "Events/AudioManager.h"
#include "Events/Lights.h"
#include "Events/Message.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {

void TownText::Start() {
    message = GetComponent<Message>();
    onWork = false;
}

void TownText::Update() {
    // The application's clock, not the scene's: time spent in the menus counts.
    if (Time::TimeSinceStart() <= 10.0 || onWork) return;
    // LightActive is a toggle, so a second call would undo the first.
    if (auto* lights = Scene::FindFirst<Lights>()) lights->LightActive();
    StartRoutine(Orders());
    if (AudioManager* audio = AudioManager::instance.Get()) audio->PlayTheme();
    onWork = true;
}

Routine TownText::Orders() {
    message->MessageAnimation("Report to the nearest police posts.");
    // Matches the six seconds Message keeps a banner up, so one text follows another without a
    // long gap.
    co_await WaitSeconds{6.0f};
    message->MessageAnimation("You need to come to the port and check the security.");
    co_await WaitSeconds{6.0f};
    message->MessageAnimation("Be on the alert.");
    // Removes this script but not its object: the Message beside it still has to time out the last
    // banner.
    Scene::Destroy(this);
}

HP_REGISTER(TownText, "TownText") {
    t.Needs<Message>();
    t.Field("clipTown", &TownText::clipTown).Field("onWork", &TownText::onWork);
}

}  // namespace hp
