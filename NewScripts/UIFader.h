#pragma once
// Fades a full-screen image in or out and shows a loading text after a delay.

#include <cstdint>
#include <string>

#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"
#include "platform/Ui.h"

namespace hp {

class UIFader : public SceneScript {
public:
    enum class FADE : int32_t {
        FadeIn = 0,   // opaque to transparent, then the image is disabled
        FadeOut = 1,  // transparent to opaque, and the image stays
    };

    Ref<Image> img;
    Ref<Text> message;

    void Fade(FADE fadeDir, float fadeDuration, float StartDelay);
    void ShowMessage(std::string msg, float startDelay);

    Routine FadeRoutine(float From, float To, float Duration, float StartDelay, bool DisableOnFinish);
    Routine ShowMessageRoutine(std::string msg, float startDelay);
};

}  // namespace hp
