/*
 * Plays a scene object's video clip: Awake puts the component in a shared list, Play opens a
 * stream from the current backend, and Advance moves the clock and has the stream present a
 * picture. The video system walks the list each frame and advances the players that report they
 * are playing. Stopping, reaching the end or destruction drops the stream, so a later Play opens a
 * new one and starts from zero.
 */
#include <algorithm>
#include <cmath>

#include "host/trace/Trace.h"
#include "host/video/VideoBackend.h"
#include "host/video/VideoSystem.h"
#include "platform/Device.h"
#include "platform/Video.h"

namespace hp {
namespace {
// The list holds plain pointers and owns nothing, so a player must take itself out before its
// memory goes.
std::vector<VideoPlayer*>& Players() {
    static std::vector<VideoPlayer*> v;
    return v;
}
}  // namespace

HP_REGISTER(VideoPlayer, "VideoPlayer") {
    t.Field("clip", &VideoPlayer::clip)
        .Field("targetTexture", &VideoPlayer::targetTexture)
        .Field("isLooping", &VideoPlayer::isLooping)
        .Field("playOnAwake", &VideoPlayer::playOnAwake);
    t.Op("Play", &VideoPlayer::Play).Op("Stop", &VideoPlayer::Stop);
}

const std::vector<VideoPlayer*>& VideoPlayer::All() { return Players(); }

void VideoPlayer::Awake() {
    if (!_listed) {
        Players().push_back(this);
        _listed = true;
    }
}

// Reached from both OnDestroy and the destructor; the flag turns the second call into a no-op.
void VideoPlayer::Unlist() {
    if (!_listed) return;
    auto& v = Players();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    _listed = false;
}

void VideoPlayer::OnEnable() {
    if (playOnAwake && clip) Play();
}

void VideoPlayer::OnDisable() {
    if (_playing) Stop();
}

void VideoPlayer::OnDestroy() {
    Close();
    Unlist();
}

VideoPlayer::~VideoPlayer() {
    Close();
    Unlist();
}

void VideoPlayer::Emit(std::string_view op) const {
    if (!trace::Enabled()) return;
    trace::Line("video")
        .Add("op", op)
        .Add("object", Object() ? Object()->Path() : std::string())
        .Add("clip", clip.Name());
}

void VideoPlayer::Close() {
    // The stream's worker ends with the last owner.
    _stream.reset();
}

void VideoPlayer::Play() {
    if (_playing || !clip) return;
    Close();
    _time = 0;
    _played = 0;
    Emit("play");
    VideoBackend* backend = VideoSystem::CurrentBackend();
    if (!backend) {
        Debug::LogWarning("Video clip \"" + clip.Name() +
                          "\" cannot be played: this run has no video service");
        return;
    }
    // Without a target texture the backend is asked for size 0 by 0.
    RenderTexture* rt = targetTexture.Get();
    VideoInfo info;
    std::string error;
    _stream = backend->Open(clip, rt ? rt->width : 0, rt ? rt->height : 0, isLooping, info, error);
    if (!_stream) {
        // As if the clip had ended at once: whatever waits for it goes on.
        Debug::LogWarning("Video clip \"" + clip.Name() + "\" cannot be played: " + error);
        Emit("end");
        return;
    }
    _length = info.length;
    _clipWidth = info.width;
    _clipHeight = info.height;
    _playing = true;
    // The first frame is there as soon as the decoder has it.
    _stream->Present(0, rt);
}

void VideoPlayer::Stop() {
    Emit("stop");
    _playing = false;
    _time = 0;
    _played = 0;
    Close();
}

void VideoPlayer::Advance(double realDt) {
    if (!_playing) return;
    _played += std::max(0.0, realDt);
    bool ended = false;
    // With a length of 10 and 23 seconds played, a looping clip stands at 3, while any other is
    // held at 10 and ends.
    if (_length > 0 && _played >= _length) {
        if (isLooping) {
            _time = std::fmod(_played, _length);
        } else {
            _time = _length;
            ended = true;
        }
    } else {
        _time = _played;
    }
    // The stream gets the total time played, not the wrapped one: 23 rather than 3 in a looping
    // clip of 10 seconds. The last picture must be presented before Close drops the stream.
    if (_stream) _stream->Present(ended ? _length : _played, targetTexture.Get());
    if (ended) {
        _playing = false;
        Emit("end");
        Close();
    }
}

}  // namespace hp
