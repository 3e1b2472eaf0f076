/*
 * Drives one banner object in two ways: timed, with an animation trigger and a sound, or plainly
 * switched on and off. MessageAnimation and MessageSave start their routines by name; each routine
 * sets the text, activates the banner, fires its trigger, plays the sound, waits and hides the
 * banner again.
 */
#include "Events/Message.h"

#include "platform/Animator.h"
#include "platform/Audio.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

namespace hp {

void Message::MessageAnimation(std::string text) {
    // A wait left over from an earlier banner would hide the new text too soon: one begun at 0 s
    // and replaced at 4 s would vanish at 6 s instead of 10 s.
    StopAllRoutines();
    StartRoutine("MessageAnimationIE", std::move(text));
}

void Message::MessageSave() { StartRoutine("MessageSaveIE"); }

void Message::ProcessMessageOn(const std::string& text) {
    SetBannerText(text);
    messageObj->SetActive(true);
}

void Message::ProcessMessageOff() { messageObj->SetActive(false); }

Routine Message::MessageAnimationIE(std::string text) {
    SetBannerText(text);
    messageObj->SetActive(true);
    // The banner may still be active and in mid-animation from the message just cut off, so the
    // animator is rebound before the trigger fires.
    ResetAnimation();
    FireTrigger("Message");
    PlayBannerSound();
    co_await WaitSeconds{6.0f};
    // Tested again because the banner object may have gone during the wait.
    if (messageObj) messageObj->SetActive(false);
}

Routine Message::MessageSaveIE() {
    SetBannerText("Savepoint");
    messageObj->SetActive(true);
    FireTrigger("Save");
    PlayBannerSound();
    co_await WaitSeconds{4.0f};
    if (messageObj) messageObj->SetActive(false);
}

void Message::SetBannerText(const std::string& text) {
    // Callers set the text before they activate the banner, so the search has to reach inactive
    // children too.
    if (auto* label = messageObj->GetComponentInChildren<Text>(true)) label->SetText(text);
}

void Message::PlayBannerSound() {
    if (auto* sound = messageObj->GetComponentInChildren<AudioSource>(true)) sound->Play();
}

void Message::ResetAnimation() {
    if (auto* animator = messageObj->GetComponent<Animator>()) animator->Rebind();
}

void Message::FireTrigger(const std::string& trigger) {
    if (auto* animator = messageObj->GetComponent<Animator>()) animator->SetTrigger(trigger);
}

HP_REGISTER(Message, "Message") {
    t.Field("messageObj", &Message::messageObj);
    t.Op("MessageAnimation", &Message::MessageAnimation)
        .Op("MessageSave", &Message::MessageSave)
        .Op("ProcessMessageOn", &Message::ProcessMessageOn)
        .Op("ProcessMessageOff", &Message::ProcessMessageOff)
        .Op("MessageAnimationIE", &Message::MessageAnimationIE)
        .Op("MessageSaveIE", &Message::MessageSaveIE);
}

}  // namespace hp
