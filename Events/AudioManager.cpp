/*
 * Fades a single theme source up and down with routines that advance once a frame, and plays short
 * clips on two other sources. The fades share the volume of `source`: each takes a ticket from
 * ClaimVolume before touching the level and checks it again after each wait, so a newer fade ends
 * the older one at its next step. FadeIn is the common last stage of the town theme and the
 * cross-fade.
 */
#include "Events/AudioManager.h"

#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

Ref<AudioManager> AudioManager::instance;

void AudioManager::Awake() {
    source = GetComponent<AudioSource>();
    instance = this;
}

// All sound of the run plays at half level from the first mission scene on.
void AudioManager::Start() { AudioListener::SetVolume(0.5f); }

void AudioManager::ClickButton() {
    AudioUI->SetClip(click);
    AudioUI->Play();
}

void AudioManager::TakeRifle() {
    AudioEvents->SetClip(rifle);
    AudioEvents->Play();
}

void AudioManager::PlayTheme() {
    source->SetClip(townTheme);
    source->Play();
    StartRoutine(AudioCrossfadeTown());
}

void AudioManager::StopPlayTheme() { StartRoutine(AudioCrossfadeTownStop()); }

void AudioManager::PlayThemePort(AudioClip clip) { StartRoutine(AudioCrossfade(std::move(clip))); }

// Runs under the caller's ticket instead of claiming its own. Each frame adds its DeltaTime to the
// level, so a climb from 0 takes about 0.9 seconds of that time; the last tenth is a jump to full.
Routine AudioManager::FadeIn(uint64_t ticket) {
    while (static_cast<double>(source->Volume()) < 0.9) {
        source->SetVolume(source->Volume() + Time::DeltaTime());
        co_await NextFrame{};
        // Tested right after the wait and before the next write: a routine that claimed the volume
        // in the meantime would otherwise have its level overwritten.
        if (!OwnsVolume(ticket)) co_return;
    }
    source->SetVolume(1.0f);
}

Routine AudioManager::AudioCrossfadeTown() {
    const uint64_t ticket = ClaimVolume(VolumeRoutine::FadeIn);
    source->SetVolume(0.0f);
    co_await FadeIn(ticket);
}

Routine AudioManager::AudioCrossfadeTownStop() {
    const uint64_t ticket = ClaimVolume(VolumeRoutine::FadeOut);
    source->SetVolume(1.0f);
    while (static_cast<double>(source->Volume()) > 0.1) {
        source->SetVolume(source->Volume() - Time::DeltaTime());
        co_await NextFrame{};
        if (!OwnsVolume(ticket)) co_return;
    }
    // Silenced, not stopped: the theme keeps its place.
    source->SetVolume(0.0f);
}

Routine AudioManager::AudioCrossfade(AudioClip clip) {
    const uint64_t ticket = ClaimVolume(VolumeRoutine::CrossFade);
    // Starts from the current level, unlike the town fade-out, which first sets full volume. At
    // 0.5 about 0.4 seconds remain; at 0.1 or below the loop is skipped and the clip changes at
    // once.
    while (static_cast<double>(source->Volume()) > 0.1) {
        source->SetVolume(source->Volume() - Time::DeltaTime());
        co_await NextFrame{};
        if (!OwnsVolume(ticket)) {
            // A fade-in took the theme down to silence: the new clip starts under it now, and
            // the fade-in alone brings the volume up.
            if (_volumeOwnerKind == VolumeRoutine::FadeIn) {
                source->SetClip(clip);
                source->Play();
            }
            // When the new owner is a fade-out or another cross-fade, this routine's clip is never
            // started.
            co_return;
        }
    }
    // Silence comes before the swap, so the new clip does not start at the leftover level of up to
    // 0.1.
    source->SetVolume(0.0f);
    source->SetClip(clip);
    source->Play();
    co_await FadeIn(ticket);
}

HP_REGISTER(AudioManager, "AudioManager") {
    t.Needs<AudioSource>();
    t.Field("AudioUI", &AudioManager::AudioUI)
        .Field("AudioEvents", &AudioManager::AudioEvents)
        .Field("click", &AudioManager::click)
        .Field("rifle", &AudioManager::rifle)
        .Field("townTheme", &AudioManager::townTheme);
    // Event_Hit starts the town fade-out by its name as a string, so the names here must stay in
    // step with such callers.
    t.Op("ClickButton", &AudioManager::ClickButton)
        .Op("TakeRifle", &AudioManager::TakeRifle)
        .Op("PlayTheme", &AudioManager::PlayTheme)
        .Op("StopPlayTheme", &AudioManager::StopPlayTheme)
        .Op("PlayThemePort", &AudioManager::PlayThemePort)
        .Op("AudioCrossfadeTown", &AudioManager::AudioCrossfadeTown)
        .Op("AudioCrossfadeTownStop", &AudioManager::AudioCrossfadeTownStop)
        .Op("AudioCrossfade", &AudioManager::AudioCrossfade);
}

}  // namespace hp
