/*
 * Runs one clip as a single routine paced by fixed waits, without asking the player or the fader
 * whether they are done. Both entry points share one guarded start, which hands the clip to the
 * player before the routine begins.
 */
#include "cutscenes/VideoController.h"

#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void VideoController::Start() { StartBrief(); }

void VideoController::StartBrief() { Begin(briefClip); }

void VideoController::StartHeli() { Begin(heliClip); }

void VideoController::Begin(const VideoClip& clip) {
    // A second start while one runs would stop the first clip and load the scene twice.
    if (_running) return;
    _running = true;
    if (VideoPlayer* p = videoPlayer.Get()) p->clip = clip;
    StartRoutine(PlayVideo());
}

Routine VideoController::PlayVideo() {
    if (SceneObject* place = videoPlace.Get()) place->SetActive(true);
    if (VideoFader* f = alphaFader.Get()) f->FadeIn();
    // This wait equals the fader's default duration of one second; with a longer fadeDuration the
    // clip would start before the fade in is over.
    co_await WaitRealSeconds{1.0f};

    // Whatever the clip's length: eight seconds, then on.
    if (VideoPlayer* p = videoPlayer.Get()) p->Play();
    co_await WaitRealSeconds{8.0f};

    if (VideoPlayer* p = videoPlayer.Get()) p->Stop();
    if (VideoFader* f = alphaFader.Get()) f->FadeOut();
    // The surface has to stay active for the fade out to be seen, so it is switched off only after
    // this wait.
    co_await WaitRealSeconds{1.0f};

    if (SceneObject* place = videoPlace.Get()) place->SetActive(false);
    if (VideoPlayer* p = videoPlayer.Get()) ClearRenderTexture(p->targetTexture.Get());
    if (SceneObject* c = canvas.Get()) c->SetActive(true);
    Scene::LoadScene(gameSceneName);
}

void VideoController::ClearRenderTexture(RenderTexture* rt) {
    RenderTarget::SetActive(rt);
    RenderTarget::Clear(true, true, Color{0, 0, 0, 1});
    // Without this, later drawing would still go into the clip's texture.
    RenderTarget::SetActive(nullptr);
}

HP_REGISTER(VideoController, "VideoController") {
    t.Field("briefClip", &VideoController::briefClip)
        .Field("heliClip", &VideoController::heliClip)
        .Field("videoPlayer", &VideoController::videoPlayer)
        .Field("videoPlace", &VideoController::videoPlace)
        .Field("canvas", &VideoController::canvas)
        .Field("alphaFader", &VideoController::alphaFader)
        .Field("gameSceneName", &VideoController::gameSceneName);
    t.Op("StartBrief", &VideoController::StartBrief).Op("StartHeli", &VideoController::StartHeli);
}

}  // namespace hp
