#pragma once
// The main menu's music: a different track on each visit (the rotation is kept in "MenuMusic"),
// started after a short delay; every start is announced to the dancing officers.

#include <cstdint>
#include <vector>

#include "platform/Audio.h"
#include "platform/EventBinding.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class MusicPlayer : public SceneScript {
public:
    // Raised each time a track starts; shared by every script, and outlives the scene.
    static EventBinding OnMusicStarted;

    std::vector<AudioClip> clips;
    Ref<AudioSource> audioSource;
    float delayBeforeMusicOn = 5.0f;  // seconds of game time before the first track
    int32_t currentMusic = 0;
    bool isTurnOn = false;

    void NextMusic();
    Routine StartMusic();

    void Start() override;

private:
    void PlayMusic();
};

}  // namespace hp
