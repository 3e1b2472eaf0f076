#include "Events/EventManager.h"

#include "Events/AudioManager.h"
#include "Events/Event_Rifle.h"
#include "Events/Message.h"
#include "platform/Analytics.h"
#include "platform/CharacterMotor.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

namespace hp {
namespace {

// The rifle's place in the player's weapon list.
constexpr int kRifleWeapon = 2;

// A continued game past the rifle's save point had the rifle when it was saved.
bool RifleKeptFromSave() {
    return PrefStore::GetInt("Rifle", 0) != 0 && PrefStore::GetInt("SavePoint", 0) >= 2;
}

}  // namespace

void EventManager::Awake() {
    instance = this;
    message = GetComponent<Message>();
}

void EventManager::Start() {
    // Only a stored 1 counts here; the silence test in TakeRifle takes any non-zero value.
    if (PrefStore::GetInt("Rifle", 0) == 1 && PrefStore::GetInt("SavePoint", 0) >= 2) TakeRifle();
    currentScore = PrefStore::GetInt("Score", 0);
    ShowScore();
}

void EventManager::Update() { ShowScore(); }

void EventManager::ShowScore() {
    // The text is only built when the number changed.
    if (!score || (_scoreShown && _shownScore == currentScore)) return;
    score->SetText("Score: " + std::to_string(currentScore));
    _shownScore = currentScore;
    _scoreShown = true;
}

void EventManager::EventButton() {
    if (currentEvent == "Event_Rifle") TakeRifle();
}

void EventManager::TakeRifle() {
    if (SceneObject* lying = Scene::Find("M4")) Scene::Destroy(lying);

    if (!RifleKeptFromSave()) {
        Analytics::RecordEvent(AnalyticsEvent::TAKE_RIFLE);
        if (message) message->MessageAnimation("You raised the rifle");
        if (AudioManager* audio = AudioManager::instance.Get()) audio->TakeRifle();
    }

    if (John)
        if (auto* motor = John->GetComponent<CharacterMotor>()) motor->SetCurrentWeapon(kRifleWeapon);

    PrefStore::SetInt("Rifle", 1);

    if (RevolverUI) RevolverUI->SetActive(false);
    if (RifleUI) RifleUI->SetActive(true);
    if (eventButton) eventButton->SetActive(false);

    if (auto* pickUp = Scene::FindFirst<Event_Rifle>()) Scene::Destroy(pickUp->Object());
}

HP_REGISTER(EventManager, "EventManager") {
    t.Field("currentEvent", &EventManager::currentEvent)
        .Field("currentScore", &EventManager::currentScore)
        .Field("eventButton", &EventManager::eventButton)
        .Field("score", &EventManager::score)
        .Field("John", &EventManager::John)
        .Field("RevolverUI", &EventManager::RevolverUI)
        .Field("RifleUI", &EventManager::RifleUI);
    t.Op("TakeRifle", &EventManager::TakeRifle).Op("EventButton", &EventManager::EventButton);
}

}  // namespace hp
