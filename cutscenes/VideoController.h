#pragma once
// The cutscene between the menu and the mission: shows the video surface, fades it in, plays the
// clip for a fixed 8 seconds, fades out, clears the picture and loads the game scene. Real time
// throughout, so a paused game does not hold it up.

#include <string>

#include "cutscenes/VideoFader.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"
#include "platform/Video.h"

namespace hp {

class VideoController : public SceneScript {
public:
    VideoClip briefClip;
    VideoClip heliClip;
    Ref<VideoPlayer> videoPlayer;
    Ref<SceneObject> videoPlace;
    Ref<SceneObject> canvas;
    Ref<VideoFader> alphaFader;
    std::string gameSceneName;

    void StartBrief();
    void StartHeli();
    Routine PlayVideo();
    static void ClearRenderTexture(RenderTexture* rt);

    void Start() override;

private:
    void Begin(const VideoClip& clip);
    bool _running = false;
};

}  // namespace hp
