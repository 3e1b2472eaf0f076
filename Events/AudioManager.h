#pragma once
// The mission scene's music and sound effects: the theme source on its own object, the interface
// and story sources, and the fades of the theme.

#include "platform/Audio.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class AudioManager : public SceneScript {
public:
    // The most recently created manager; story scripts reach the music through it.
    static Ref<AudioManager> instance;

    Ref<AudioSource> source;  // the theme, on this object
    Ref<AudioSource> AudioUI;
    Ref<AudioSource> AudioEvents;
    AudioClip click;
    AudioClip rifle;
    AudioClip townTheme;

    void Awake() override;
    void Start() override;

    void ClickButton();
    void TakeRifle();
    void PlayTheme();
    void StopPlayTheme();
    void PlayThemePort(AudioClip clip);

    // The volume routines of the theme. Only the latest one started moves the volume: starting
    // one ends any other still running, so a fade-in and a fade-out never cancel each other out
    // halfway and leave the theme stuck between them. A cross-fade still fading out when a fade-in
    // takes over switches to its clip at once, so the new music is not lost.
    Routine AudioCrossfadeTown();
    Routine AudioCrossfadeTownStop();
    Routine AudioCrossfade(AudioClip clip);

private:
    enum class VolumeRoutine { FadeIn, FadeOut, CrossFade };

    // Claims the theme's volume for a new routine; the running one sees the change and ends.
    uint64_t ClaimVolume(VolumeRoutine kind) {
        _volumeOwnerKind = kind;
        return ++_volumeOwner;
    }
    bool OwnsVolume(uint64_t ticket) const { return ticket == _volumeOwner; }
    Routine FadeIn(uint64_t ticket);

    uint64_t _volumeOwner = 0;
    VolumeRoutine _volumeOwnerKind = VolumeRoutine::FadeIn;
};

}  // namespace hp
