#pragma once
// Where sound goes: the null backend of headless runs keeps nothing but what the sources
// already hold; an OpenAL backend mixes it for real. Sources report every change here, and
// the audio service hands over the whole list once a frame.

#include <vector>

namespace hp {

class AudioSource;
class AudioClip;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // `oneShot`: the clip sounds over the source's own clip, at `volumeScale`.
    virtual void OnPlay(const AudioSource& source, const AudioClip& clip, bool oneShot,
                        float volumeScale) = 0;
    virtual void OnStop(const AudioSource& source) = 0;
    virtual void OnPause(const AudioSource& source, bool paused) = 0;
    // The source is going away.
    virtual void OnRemoved(const AudioSource& source) = 0;
    // Once a frame after playback moved on: volumes, pitches and positions to follow.
    virtual void Update(const std::vector<AudioSource*>& sources, float listenerVolume, bool paused) = 0;
};

// Headless: the sources' own state is all there is.
class NullAudioBackend : public AudioBackend {
public:
    void OnPlay(const AudioSource&, const AudioClip&, bool, float) override {}
    void OnStop(const AudioSource&) override {}
    void OnPause(const AudioSource&, bool) override {}
    void OnRemoved(const AudioSource&) override {}
    void Update(const std::vector<AudioSource*>&, float, bool) override {}
};

}  // namespace hp
