/*
 * Runs fades and delayed messages as routines, so the callers do not wait for them. Fade turns a
 * direction into start and end alphas, and FadeRoutine steps between them once a frame.
 */
#include "NewScripts/UIFader.h"

#include <algorithm>

#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

void UIFader::Fade(FADE fadeDir, float fadeDuration, float StartDelay) {
    if (!img) return;
    switch (fadeDir) {
        case FADE::FadeOut:
            StartRoutine(FadeRoutine(0.0f, 1.0f, fadeDuration, StartDelay, false));
            break;
        case FADE::FadeIn:
            StartRoutine(FadeRoutine(1.0f, 0.0f, fadeDuration, StartDelay, true));
            break;
    }
}

void UIFader::ShowMessage(std::string msg, float startDelay) {
    if (!message) return;
    StartRoutine(ShowMessageRoutine(std::move(msg), startDelay));
}

Routine UIFader::FadeRoutine(float From, float To, float Duration, float StartDelay, bool DisableOnFinish) {
    co_await WaitSeconds{StartDelay};
    Image* image = img.Get();
    if (!image) co_return;
    float t = 0.0f;
    image->SetEnabled(true);
    image->color.a = From;
    while (t < 1.0f) {
        image->color.a = From + std::clamp(t, 0.0f, 1.0f) * (To - From);
        // t is the elapsed share of Duration: at 0.02 s a frame, a 0.5 s fade gains 0.04 each
        // time.
        t += Time::DeltaTime() / Duration;
        co_await NextFrame{};
        // The image may have gone during the wait, so it is fetched and tested again before the
        // next write.
        image = img.Get();
        if (!image) co_return;
    }
    // The loop ends before writing the final share, so the exact end value is set here.
    image->color.a = To;
    // A transparent image must not keep catching touches.
    image->SetEnabled(!DisableOnFinish);
}

Routine UIFader::ShowMessageRoutine(std::string msg, float startDelay) {
    co_await WaitSeconds{startDelay};
    Text* text = message.Get();
    if (!text) co_return;
    text->Object()->SetActive(true);
    text->SetText(msg);
}

HP_REGISTER(UIFader, "UIFader") { t.Field("img", &UIFader::img).Field("message", &UIFader::message); }

}  // namespace hp
