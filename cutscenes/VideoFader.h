#pragma once
// Fades an interface group in or out over a fixed stretch of real time (the video surface).

#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"
#include "platform/Ui.h"

namespace hp {

class VideoFader : public SceneScript {
public:
    Ref<CanvasGroup> canvasGroup;
    float fadeDuration = 1.0f;  // seconds of real time per fade
    RoutineId currentFade;

    void FadeIn();
    void FadeOut();
    Routine FadeCanvas(float from, float to);

    void Start() override;

private:
    void Begin(float from, float to);
    // A `fade` trace line (start or end of a fade), when that kind is on.
    void Trace(const char* op, float from, float to) const;
};

}  // namespace hp
