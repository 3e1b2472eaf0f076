#include "cutscenes/VideoFader.h"

#include <algorithm>

#include "platform/GameTrace.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

void VideoFader::Start() {
    CanvasGroup* g = canvasGroup.Get();
    if (!g) return;
    g->alpha = 0.0f;
    g->interactable = false;
    g->blocksRaycasts = false;
}

void VideoFader::FadeIn() { Begin(0.0f, 1.0f); }

void VideoFader::FadeOut() { Begin(1.0f, 0.0f); }

void VideoFader::Trace(const char* op, float from, float to) const {
    if (!GameTrace::IsOn("fade")) return;
    CanvasGroup* g = canvasGroup.Get();
    GameTrace::Write("fade", {{"op", op},
                              {"object", g && g->Object() ? g->Object()->Path() : std::string()},
                              {"from", from},
                              {"to", to}});
}

void VideoFader::Begin(float from, float to) {
    // One fade at a time: the new one starts from its own start value, not where the old one was.
    if (currentFade) StopRoutine(currentFade);
    Trace("start", from, to);
    currentFade = StartRoutine(FadeCanvas(from, to));
}

Routine VideoFader::FadeCanvas(float from, float to) {
    float t = 0.0f;
    while (t < fadeDuration) {
        if (CanvasGroup* g = canvasGroup.Get())
            g->alpha = from + std::clamp(t / fadeDuration, 0.0f, 1.0f) * (to - from);
        t += Time::UnscaledDeltaTime();
        co_await NextFrame{};
    }
    CanvasGroup* g = canvasGroup.Get();
    if (!g) co_return;
    g->alpha = to;
    // Only a group faded fully in takes pointer input, and keeps it from what lies behind.
    g->interactable = to > 0.99f;
    g->blocksRaycasts = to > 0.99f;
    Trace("end", from, to);
}

HP_REGISTER(VideoFader, "VideoFader") {
    t.Field("canvasGroup", &VideoFader::canvasGroup).Field("fadeDuration", &VideoFader::fadeDuration);
    t.Op("FadeIn", &VideoFader::FadeIn).Op("FadeOut", &VideoFader::FadeOut);
}

}  // namespace hp
