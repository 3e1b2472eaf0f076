#pragma once
// The audio service in the frame: moves every source's playback on by the frame's real time
// step (sound does not follow the time scale), removes the objects of finished
// PlayClipAtPoint sounds, and lets the backend follow.

#include <memory>

#include "host/audio/AudioBackend.h"
#include "host/scene/EngineSystem.h"

namespace hp {

class AudioSystem : public EngineSystem {
public:
    // Without a backend, the null one.
    explicit AudioSystem(std::unique_ptr<AudioBackend> backend = nullptr);
    ~AudioSystem() override;

    void BeginFrame(Runtime& rt) override;
    int Order() const override { return 50; }

    AudioBackend& Backend() { return *_backend; }
    // A real backend (OpenAL) in place of the one given at construction.
    void SetBackend(std::unique_ptr<AudioBackend> b) {
        _backend = b ? std::move(b) : std::make_unique<NullAudioBackend>();
    }
    // The backend of the service in use; none without one (sources then only keep state).
    static AudioBackend* CurrentBackend();

private:
    std::unique_ptr<AudioBackend> _backend;
};

}  // namespace hp
