#include "host/audio/AudioSystem.h"

#include "host/scene/Runtime.h"
#include "platform/Audio.h"
#include "platform/Scene.h"

namespace hp {

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : _backend(std::move(backend)) {
    if (!_backend) _backend = std::make_unique<NullAudioBackend>();
    // A new run starts at full volume; a script's listener volume then lasts for the run.
    AudioListener::SetVolume(1.0f);
    AudioListener::SetPaused(false);
}

AudioSystem::~AudioSystem() = default;

AudioBackend* AudioSystem::CurrentBackend() {
    AudioSystem* s = Runtime::CurrentSystem<AudioSystem>();
    return s ? s->_backend.get() : nullptr;
}

void AudioSystem::BeginFrame(Runtime& rt) {
    // Held frames (another screen covers the game) pause every sound as the listener's pause does.
    const bool paused = AudioListener::Paused() || rt.FramesHeld();
    const float dt = paused ? 0.0f : rt.UnscaledDeltaTime();
    const auto& sources = AudioSource::All();
    for (size_t i = 0; i < sources.size(); ++i) {
        AudioSource* s = sources[i];
        if (dt > 0) s->Advance(dt);
        if (s->DestroyWhenDone() && !s->IsPlaying() && s->Object() && !s->Object()->IsDestroyed())
            Scene::Destroy(s->Object());
    }
    _backend->Update(sources, AudioListener::Volume(), paused);
}

}  // namespace hp
