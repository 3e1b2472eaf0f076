#pragma once
// The mission's on-screen banner: a text that animates in with a sound and goes after a fixed
// time. The "Savepoint" banner is its second form. All routines share the one banner, so the
// one whose wait ends first hides it.

#include <string>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Message : public SceneScript {
public:
    // The banner: an interface text, an animation controller with the triggers "Message" and
    // "Save", and a sound source with the banner sound.
    Ref<SceneObject> messageObj;

    // Cuts off any banner in progress (the save banner too) and shows `text`.
    void MessageAnimation(std::string text);
    // Shows the save banner alongside whatever runs.
    void MessageSave();
    // Shows `text` until ProcessMessageOff, without animation, sound or timeout.
    void ProcessMessageOn(const std::string& text);
    void ProcessMessageOff();

    Routine MessageAnimationIE(std::string text);
    Routine MessageSaveIE();

private:
    void SetBannerText(const std::string& text);
    void PlayBannerSound();
    // The banner's animation controller, reached by its operations.
    void ResetAnimation();
    void FireTrigger(const std::string& trigger);
};

}  // namespace hp
