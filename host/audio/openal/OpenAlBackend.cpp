/*
 * Turns notices that audio sources play, stop, pause or go away into OpenAL calls, and on each
 * Update brings the listener and the sounding voices in line with the scene. An ordinary play gets
 * one voice per AudioSource, fed by a single cached buffer or, for long clips, by a few short
 * buffers that Update keeps refilling. One-shots use a fixed pool of sources instead and may
 * outlive their owner. Script pauses and window suspension meet in one hold flag, which decides
 * whether voices may sound.
 */
#include "host/audio/openal/OpenAlBackend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

#include "host/audio/openal/OpenAlLibrary.h"
#include "platform/Rendering.h"
#include "platform/SceneObject.h"

namespace hp {
namespace {

ALenum FormatOf(const AudioClip& c) { return c.Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

}  // namespace

// Each failure undoes what was made before it, so a null result leaves no device or context open.
// The context has to be current before the distance model is set and the one-shot sources are
// generated, since those calls act on the current context.
std::unique_ptr<OpenAlBackend> OpenAlBackend::Open(std::string* error) {
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        // Without the library alcOpenDevice returns null too, so the library's own failure is
        // asked for first; a null answer means it did load and only the device is lacking.
        const char* missing = OpenAlMissing();
        if (error) *error = missing ? missing : "no audio device";
        return nullptr;
    }
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        if (error) *error = "the audio device gives no context";
        return nullptr;
    }
    std::unique_ptr<OpenAlBackend> b(new OpenAlBackend());
    b->_device = dev;
    b->_context = ctx;
    // Sources fade as 1 / distance beyond their minimum distance and stop fading at their maximum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (auto& o : b->_oneShots) alGenSources(1, &o.source);
    return b;
}

// Sources go before buffers, because OpenAL refuses to delete a buffer that a source still uses.
// FreeVoice puts its source on the free list, so the loop over that list also deletes the sources
// of voices that were still playing. A context must not be current when it is destroyed.
OpenAlBackend::~OpenAlBackend() {
    for (auto& [owner, v] : _voices) FreeVoice(v);
    _voices.clear();
    for (auto& o : _oneShots) {
        alSourceStop(o.source);
        alDeleteSources(1, &o.source);
    }
    for (unsigned s : _freeSources) alDeleteSources(1, &s);
    for (auto& [key, b] : _buffers) alDeleteBuffers(1, &b.second);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(_context));
    alcCloseDevice(static_cast<ALCdevice*>(_device));
}

// Uploads a clip on its first play and returns the same buffer afterwards; buffers stay until the
// destructor. The size is in bytes: two seconds of stereo at 44100 Hz are 176400 samples, so
// 352800 bytes.
unsigned OpenAlBackend::BufferOf(const AudioClip& clip) {
    const void* key = &clip.Samples();
    if (auto it = _buffers.find(key); it != _buffers.end()) return it->second.second;
    ALuint b = 0;
    alGenBuffers(1, &b);
    const auto& s = clip.Samples();
    alBufferData(b, FormatOf(clip), s.data(), static_cast<ALsizei>(s.size() * sizeof(int16_t)),
                 clip.Frequency());
    // The clip is kept with its buffer so its samples (the key) stay where they are.
    _buffers.emplace(key, std::make_pair(clip, b));
    return b;
}

// A reused source keeps its earlier looping, gain and position, so the caller must set them all
// before playing.
unsigned OpenAlBackend::TakeSource() {
    if (!_freeSources.empty()) {
        const unsigned s = _freeSources.back();
        _freeSources.pop_back();
        return s;
    }
    ALuint s = 0;
    alGenSources(1, &s);
    return s;
}

// Setting buffer 0 on the stopped source releases its queue, which must happen before the stream's
// buffers can be deleted. A buffer from BufferOf is only detached, as other voices may share it.
// Source 0 marks a voice with nothing to free.
void OpenAlBackend::FreeVoice(Voice& v) {
    if (!v.source) return;
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    if (v.stream) alDeleteBuffers(kStreamBuffers, v.stream->buffers);
    v.stream.reset();
    _freeSources.push_back(v.source);
    v.source = 0;
}

// Gathers up to a quarter of a second from nextFrame on; false means nothing was left to play. At
// 44100 Hz `want` is 11025 frames. If a looping clip has 1000 frames left, they are followed by
// 10025 from its start, so the join falls inside one buffer without a gap.
bool OpenAlBackend::Fill(Stream& s, unsigned buffer) {
    const int total = s.clip.SampleFrames(), ch = s.clip.Channels();
    const int want = static_cast<int>(kStreamBufferSeconds * static_cast<float>(s.clip.Frequency()));
    _scratch.clear();
    const auto& samples = s.clip.Samples();
    while (static_cast<int>(_scratch.size()) < want * ch) {
        if (s.nextFrame >= total) {
            // The test for an empty clip keeps a looping one from going round for ever.
            if (!s.loop || total == 0) break;
            s.nextFrame = 0;
        }
        const int n = std::min(want - static_cast<int>(_scratch.size()) / ch, total - s.nextFrame);
        _scratch.insert(_scratch.end(), samples.begin() + static_cast<ptrdiff_t>(s.nextFrame) * ch,
                        samples.begin() + static_cast<ptrdiff_t>(s.nextFrame + n) * ch);
        s.nextFrame += n;
    }
    if (_scratch.empty()) return false;
    alBufferData(buffer, FormatOf(s.clip), _scratch.data(),
                 static_cast<ALsizei>(_scratch.size() * sizeof(int16_t)), s.clip.Frequency());
    return true;
}

// The gain comes from the caller because one-shots scale it. Pitch is kept positive, as OpenAL
// requires, so a negative pitch sounds forwards at the same speed.
void OpenAlBackend::Place(unsigned src, const AudioSource& s, float gain) {
    alSourcef(src, AL_GAIN, s.mute ? 0.0f : gain);
    alSourcef(src, AL_PITCH, std::max(std::fabs(s.Pitch()), 0.01f));
    if (s.spatialBlend >= 0.5f && s.Object()) {
        const Vec3 p = s.Object()->Position();
        alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
        // OpenAL is right-handed: our z forward is its -z.
        alSource3f(src, AL_POSITION, p.x, p.y, -p.z);
        // With a minimum distance of 2 and a rolloff of 1, a listener 8 away hears a gain of 2 /
        // (2 + 6) = 0.25.
        alSourcef(src, AL_REFERENCE_DISTANCE, std::max(s.minDistance, 0.01f));
        alSourcef(src, AL_MAX_DISTANCE, std::max(s.maxDistance, s.minDistance));
        alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        // Flat sounds sit on the listener itself and move with it, and a rolloff of zero rules out
        // fading by distance.
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(src, AL_POSITION, 0, 0, 0);
        alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

void OpenAlBackend::OnPlay(const AudioSource& source, const AudioClip& clip, bool oneShot,
                           float volumeScale) {
    if (!clip || clip.SampleFrames() == 0) return;
    if (oneShot) {
        // The pool's next source, taking over the oldest sound when all are busy.
        OneShotVoice* pick = nullptr;
        // The search starts at _nextOneShot and wraps: from 14 it tries 14, 15, 0, 1 and so on.
        // Paused sources count as busy, so held sounds are not cut off while another source is
        // idle.
        for (int i = 0; i < kOneShotPool && !pick; ++i) {
            OneShotVoice& o = _oneShots[(_nextOneShot + i) % kOneShotPool];
            ALint state = AL_STOPPED;
            alGetSourcei(o.source, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING && state != AL_PAUSED) pick = &o;
        }
        if (!pick) pick = &_oneShots[_nextOneShot];
        _nextOneShot = static_cast<int>((pick - _oneShots + 1) % kOneShotPool);
        // A source must be stopped before its buffer can be changed.
        alSourceStop(pick->source);
        alSourcei(pick->source, AL_BUFFER, static_cast<ALint>(BufferOf(clip)));
        alSourcei(pick->source, AL_LOOPING, AL_FALSE);
        pick->owner = &source;
        pick->volumeScale = volumeScale;
        Place(pick->source, source, source.Volume() * volumeScale);
        alSourcePlay(pick->source);
        return;
    }
    // A source has at most one voice, so playing again replaces its earlier sound.
    Voice& v = _voices[&source];
    if (v.source) FreeVoice(v);
    v.source = TakeSource();
    // Streaming keeps at most four quarter seconds, one second of sound, queued ahead.
    if (clip.Length() > kStreamAbove) {
        v.stream = std::make_unique<Stream>();
        v.stream->clip = clip;
        v.stream->loop = source.loop;
        alGenBuffers(kStreamBuffers, v.stream->buffers);
        // Once Fill fails it keeps failing for the rest of the loop, so `queued` stays in step
        // with the buffer being filled.
        int queued = 0;
        for (unsigned b : v.stream->buffers)
            if (Fill(*v.stream, b)) alSourceQueueBuffers(v.source, 1, &v.stream->buffers[queued++]);
        // OpenAL's own looping would repeat the queued buffers rather than the clip, and none
        // would be reported as processed; Fill does the wrapping instead.
        alSourcei(v.source, AL_LOOPING, AL_FALSE);
    } else {
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(BufferOf(clip)));
        alSourcei(v.source, AL_LOOPING, source.loop ? AL_TRUE : AL_FALSE);
    }
    Place(v.source, source, source.Volume());
    if (!_holding) alSourcePlay(v.source);
}

// The voice's map entry stays with source 0, which is why the other methods test the source as
// well as the entry.
void OpenAlBackend::OnStop(const AudioSource& source) {
    if (auto it = _voices.find(&source); it != _voices.end()) FreeVoice(it->second);
    for (auto& o : _oneShots)
        if (o.owner == &source) {
            alSourceStop(o.source);
            o.owner = nullptr;
        }
}

// One-shots are not touched. A resume during a hold is left to ApplyPause, which restarts the
// paused voice when the hold ends.
void OpenAlBackend::OnPause(const AudioSource& source, bool paused) {
    auto it = _voices.find(&source);
    if (it == _voices.end() || !it->second.source) return;
    if (paused)
        alSourcePause(it->second.source);
    else if (!_holding)
        alSourcePlay(it->second.source);
}

// Has to come before the AudioSource is destroyed, since voices and one-shots hold plain pointers
// to it that ApplyPause and Update follow.
void OpenAlBackend::OnRemoved(const AudioSource& source) {
    if (auto it = _voices.find(&source); it != _voices.end()) {
        FreeVoice(it->second);
        _voices.erase(it);
    }
    for (auto& o : _oneShots)
        if (o.owner == &source) o.owner = nullptr;  // a one-shot plays out where it was
}

// Acts only when the combined state changes, so ending a script pause while the window is
// suspended starts nothing. Voices paused on their own are left out, or the end of a hold would
// resume them too.
void OpenAlBackend::ApplyPause() {
    const bool hold = _scriptPaused || _suspended;
    if (hold == _holding) return;
    _holding = hold;
    std::vector<ALuint> all;
    for (auto& [owner, v] : _voices)
        if (v.source && owner->IsPlaying() && !owner->IsPaused()) all.push_back(v.source);
    for (auto& o : _oneShots) all.push_back(o.source);
    for (ALuint s : all) {
        ALint state = AL_STOPPED;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        if (hold && state == AL_PLAYING) alSourcePause(s);
        if (!hold && state == AL_PAUSED) alSourcePlay(s);
    }
}

void OpenAlBackend::Suspend(bool suspended) {
    _suspended = suspended;
    ApplyPause();
}

// The hold is settled first because the stream restart further down depends on it.
void OpenAlBackend::Update(const std::vector<AudioSource*>& sources, float listenerVolume, bool paused) {
    _scriptPaused = paused;
    ApplyPause();
    alListenerf(AL_GAIN, listenerVolume);
    // The listener: the AudioListener's object, else the main camera.
    const SceneObject* ear = nullptr;
    if (AudioListener* l = AudioListener::Current()) ear = l->Object();
    if (!ear)
        if (Camera* c = Camera::Main()) ear = c->Object();
    if (ear) {
        const Vec3 p = ear->Position(), f = ear->Forward(), u = ear->Up();
        alListener3f(AL_POSITION, p.x, p.y, -p.z);
        // Forward, then up, with z negated just as for positions.
        const ALfloat orient[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
        alListenerfv(AL_ORIENTATION, orient);
    }
    for (AudioSource* s : sources) {
        auto it = _voices.find(s);
        if (it == _voices.end() || !it->second.source) continue;
        Voice& v = it->second;
        Place(v.source, *s, s->Volume());
        if (v.stream) {
            // Refill what has played; a stream that ran dry (a stall) starts again.
            ALint done = 0;
            alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &done);
            // When a clip has ended, Fill returns false and the buffer stays out of the queue,
            // which then runs empty. That is how the restart below tells a finished stream from a
            // stalled one.
            while (done-- > 0) {
                ALuint b = 0;
                alSourceUnqueueBuffers(v.source, 1, &b);
                if (Fill(*v.stream, b)) alSourceQueueBuffers(v.source, 1, &b);
            }
            v.stream->loop = s->loop;
            ALint state = AL_STOPPED, queued = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
            if (state == AL_STOPPED && queued > 0 && !_holding && s->IsPlaying() && !s->IsPaused())
                alSourcePlay(v.source);
        } else {
            alSourcei(v.source, AL_LOOPING, s->loop ? AL_TRUE : AL_FALSE);
        }
    }
    // A one-shot whose owner was removed keeps its last place and gain.
    for (auto& o : _oneShots)
        if (o.owner) Place(o.source, *o.owner, o.owner->Volume() * o.volumeScale);
}

}  // namespace hp
