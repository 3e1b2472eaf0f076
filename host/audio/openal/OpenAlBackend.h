#pragma once
// Sound through OpenAL Soft: every playing source is an OpenAL source that follows its object
// (3-D when its spatial blend is over one half), one-shots sound from a fixed pool of sources,
// clips longer than a few seconds are streamed in short buffers, and the listener sits on the
// AudioListener (or the main camera) with the global listener volume as its gain.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/audio/AudioBackend.h"
#include "platform/Audio.h"

namespace hp {

class OpenAlBackend : public AudioBackend {
public:
    // None, with the reason in `error`, when no audio device can be opened.
    static std::unique_ptr<OpenAlBackend> Open(std::string* error);
    ~OpenAlBackend() override;

    void OnPlay(const AudioSource& source, const AudioClip& clip, bool oneShot, float volumeScale) override;
    void OnStop(const AudioSource& source) override;
    void OnPause(const AudioSource& source, bool paused) override;
    void OnRemoved(const AudioSource& source) override;
    void Update(const std::vector<AudioSource*>& sources, float listenerVolume, bool paused) override;
    // The window is minimised or in the background: everything holds, then carries on.
    void Suspend(bool suspended);

    static constexpr int kOneShotPool = 16;
    static constexpr float kStreamAbove = 8.0f;  // seconds; longer clips stream
    static constexpr float kStreamBufferSeconds = 0.25f;
    static constexpr int kStreamBuffers = 4;

private:
    OpenAlBackend() = default;
    struct Stream {
        AudioClip clip;
        int nextFrame = 0;  // the next sample frame to queue
        bool loop = false;
        unsigned buffers[kStreamBuffers] = {};
    };
    struct Voice {
        unsigned source = 0;
        std::unique_ptr<Stream> stream;
    };
    struct OneShotVoice {
        unsigned source = 0;
        const AudioSource* owner = nullptr;
        float volumeScale = 1;
    };
    unsigned BufferOf(const AudioClip& clip);
    unsigned TakeSource();
    void FreeVoice(Voice& v);
    bool Fill(Stream& s, unsigned buffer);
    void Place(unsigned source, const AudioSource& s, float gain);
    void ApplyPause();

    void* _device = nullptr;
    void* _context = nullptr;
    std::unordered_map<const void*, std::pair<AudioClip, unsigned>> _buffers;  // by the clip's samples
    std::unordered_map<const AudioSource*, Voice> _voices;
    std::vector<unsigned> _freeSources;
    OneShotVoice _oneShots[kOneShotPool];
    int _nextOneShot = 0;
    std::vector<int16_t> _scratch;
    bool _scriptPaused = false, _suspended = false, _holding = false;
};

}  // namespace hp
