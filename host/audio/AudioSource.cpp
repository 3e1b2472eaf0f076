/*
 * Keeps the playback state of each source, its own clip with a position plus a list of one-shots,
 * and reports starts, stops and pauses to the current backend, if there is one, and to the trace.
 * Awake enters a source in a process-wide list of unowned pointers, which the audio service walks
 * once a frame to call Advance; Unlist takes it out again. Volume, pitch and position changes are
 * not reported from here: the backend picks them up from the sources in its Update.
 */
#include <algorithm>
#include <cmath>

#include "host/audio/AudioSystem.h"
#include "host/trace/Trace.h"
#include "platform/Audio.h"
#include "platform/Scene.h"

namespace hp {
namespace {
std::vector<AudioSource*>& Sources() {
    static std::vector<AudioSource*> v;
    return v;
}
}  // namespace

HP_REGISTER(AudioSource, "AudioSource") {
    // Clip, volume and pitch go through their setters, so values set by name are clamped and
    // reported like those set in code.
    t.Property("clip", &AudioSource::SetClip)
        .Property("volume", &AudioSource::SetVolume)
        .Property("pitch", &AudioSource::SetPitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("mute", &AudioSource::mute)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance);
    t.Op("Play", static_cast<void (AudioSource::*)()>(&AudioSource::Play))
        .Op("Stop", &AudioSource::Stop)
        .Op("Pause", &AudioSource::Pause)
        .Op("UnPause", &AudioSource::UnPause);
}

const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }

void AudioSource::Emit(std::string_view op, const AudioClip& clip, bool oneShot) const {
    if (!trace::Enabled()) return;
    trace::Line line("audio");
    line.Add("op", op).Add("object", Object() ? Object()->Path() : std::string()).Add("clip", clip.Name());
    if (oneShot) line.Add("oneShot", true);
}

void AudioSource::SetClip(AudioClip clip) {
    // Setting the same clip again leaves its playback running.
    if (clip == _clip) return;
    const bool wasPlaying = _playing || _paused;
    if (wasPlaying) {
        _playing = _paused = false;
        _time = 0;
        if (auto* b = AudioSystem::CurrentBackend()) b->OnStop(*this);
        // Reported before the clip is replaced, so the trace names the clip that stopped.
        Emit("stop", _clip);
    }
    _clip = std::move(clip);
    ++_version;
}

void AudioSource::SetVolume(float v) { _volume = std::clamp(v, 0.0f, 1.0f); }

void AudioSource::SetPitch(float p) { _pitch = std::clamp(p, -3.0f, 3.0f); }

void AudioSource::SetTime(float seconds) {
    const float len = _clip.Length();
    // Without a clip the length is 0, so the position can only be 0.
    _time = std::clamp(seconds, 0.0f, len > 0 ? len : 0.0f);
    ++_version;
}

void AudioSource::Play() {
    if (!_clip) return;
    _playing = true;
    _paused = false;
    _time = 0;
    ++_version;
    if (auto* b = AudioSystem::CurrentBackend()) b->OnPlay(*this, _clip, false, 1.0f);
    Emit("play", _clip);
}

void AudioSource::Stop() {
    // One-shots count as sounding too. A source that was already silent reports nothing, so
    // disabling it leaves no stop in the trace.
    const bool sounding = _playing || _paused || !_oneShots.empty();
    _playing = _paused = false;
    _time = 0;
    _oneShots.clear();
    if (!sounding) return;
    ++_version;
    if (auto* b = AudioSystem::CurrentBackend()) b->OnStop(*this);
    Emit("stop", _clip);
}

void AudioSource::Pause() {
    if (!_playing || _paused) return;
    // _playing stays set and _time is kept, so UnPause goes on from the same place.
    _paused = true;
    ++_version;
    if (auto* b = AudioSystem::CurrentBackend()) b->OnPause(*this, true);
    Emit("pause", _clip);
}

void AudioSource::UnPause() {
    if (!_paused) return;
    _paused = false;
    ++_version;
    if (auto* b = AudioSystem::CurrentBackend()) b->OnPause(*this, false);
    Emit("unpause", _clip);
}

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
    if (!clip) return;
    _oneShots.push_back({clip, volumeScale, 0.0f});
    ++_version;
    if (auto* b = AudioSystem::CurrentBackend()) b->OnPlay(*this, clip, true, volumeScale);
    Emit("play", clip, true);
}

bool AudioSource::IsPlaying() const { return (_playing && !_paused) || !_oneShots.empty(); }

void AudioSource::Advance(float realDt) {
    // Pitch scales the time step by its size alone: at 1.5 a frame of 0.02 s moves the clip on by
    // 0.03 s, and at 0 it stands still.
    const float step = realDt * std::fabs(_pitch);
    if (_playing && !_paused) {
        const float len = _clip.Length();
        _time += step;
        // A clip without length ends at once; this also keeps fmod below from a zero divisor.
        if (len <= 0) {
            _playing = false;
            _time = 0;
        } else if (_time >= len) {
            if (loop) {
                // The overshoot is kept so a loop does not drift: 2.03 s into a 2 s clip becomes
                // 0.03 s.
                _time = std::fmod(_time, len);
            } else {
                // Played to the end: the source is silent and ready to play again.
                _playing = false;
                _time = 0;
            }
        }
    }
    if (!_oneShots.empty()) {
        for (auto& o : _oneShots) o.elapsed += step;
        std::erase_if(_oneShots, [](const OneShot& o) { return o.elapsed >= o.clip.Length(); });
    }
}

void AudioSource::PlayClipAtPoint(const AudioClip& clip, Vec3 position, float volume) {
    if (!clip) return;
    SceneObject* o = Scene::CreateObject("One shot audio");
    if (!o) return;
    o->SetPosition(position);
    auto* s = o->AddComponent<AudioSource>();
    // With this off and no clip set yet, OnEnable cannot start the sound a second time, whether it
    // runs before or after the Play below.
    s->playOnAwake = false;
    s->spatialBlend = 1.0f;
    s->SetVolume(volume);
    s->SetClip(clip);
    // The audio service destroys the object once IsPlaying turns false.
    s->_destroyWhenDone = true;
    s->Play();
}

void AudioSource::Awake() {
    if (_listed) return;
    Sources().push_back(this);
    _listed = true;
}

void AudioSource::OnEnable() {
    if (playOnAwake && _clip) Play();
}

void AudioSource::OnDisable() {
    // A disabled source falls silent; enabling it again starts over (with playOnAwake).
    Stop();
}

void AudioSource::Unlist() {
    // Both OnDestroy and the destructor come here; the flag lets only the first call report the
    // removal.
    if (!_listed) return;
    std::erase(Sources(), this);
    _listed = false;
    if (auto* b = AudioSystem::CurrentBackend()) b->OnRemoved(*this);
}

void AudioSource::OnDestroy() { Unlist(); }
AudioSource::~AudioSource() { Unlist(); }

}  // namespace hp
