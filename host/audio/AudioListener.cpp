/*
 * Keeps one listener volume and pause flag for the whole process, whichever listener component
 * exists; the audio service resets both when constructed and reads them each frame.
 */
#include <algorithm>

#include "platform/Audio.h"
#include "platform/Scene.h"

namespace hp {
namespace {
float g_volume = 1.0f;
bool g_paused = false;
}  // namespace

HP_REGISTER(AudioListener, "AudioListener") {}

float AudioListener::Volume() { return g_volume; }
void AudioListener::SetVolume(float v) { g_volume = std::clamp(v, 0.0f, 1.0f); }
bool AudioListener::Paused() { return g_paused; }
void AudioListener::SetPaused(bool p) { g_paused = p; }
AudioListener* AudioListener::Current() { return Scene::FindFirst<AudioListener>(); }

}  // namespace hp
