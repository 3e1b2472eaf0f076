/*
 * Plays the track whose index is stored, after a delay, and stores the following index for the
 * next visit. Start runs StartMusic, which sets isTurnOn and calls PlayMusic; until that flag is
 * set NextMusic does nothing. Both ways of starting a track go through PlayMusic, which raises
 * OnMusicStarted.
 */
#include "MainMenuNew/Scripts/MusicPlayer.h"

#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {

EventBinding MusicPlayer::OnMusicStarted;

void MusicPlayer::Start() { StartRoutine(StartMusic()); }

Routine MusicPlayer::StartMusic() {
    currentMusic = PrefStore::GetInt("MenuMusic", 0);
    const int64_t count = static_cast<int64_t>(clips.size());
    // A stored value outside the list (clips were removed, or the store was tampered with) starts
    // the rotation again from the first track instead of reading outside the list.
    if (count > 0 && (currentMusic < 0 || currentMusic >= count)) currentMusic = 0;
    // Widened to 64 bits so that adding 1 to INT32_MAX cannot overflow.
    const int64_t next = static_cast<int64_t>(currentMusic) + 1;
    // Stored before the wait, so leaving the menu during the delay still moves the rotation on.
    // With three clips, index 2 stores 3 % 3 = 0; with none, the number just counts up.
    PrefStore::SetInt("MenuMusic",
                      static_cast<int32_t>(count > 0 ? next % count : (next > INT32_MAX ? 0 : next)));
    co_await WaitSeconds{delayBeforeMusicOn};
    isTurnOn = true;
    PlayMusic();
}

void MusicPlayer::PlayMusic() {
    if (!isTurnOn || clips.empty() || currentMusic < 0 || currentMusic >= static_cast<int32_t>(clips.size()))
        return;
    if (AudioSource* s = audioSource.Get()) {
        s->SetClip(clips[static_cast<size_t>(currentMusic)]);
        s->Play();
    }
    // Listeners are told even when there is no audio source to play the clip.
    if (!OnMusicStarted.Empty()) OnMusicStarted.Invoke();
}

void MusicPlayer::NextMusic() {
    if (!isTurnOn) return;
    const int64_t count = static_cast<int64_t>(clips.size());
    const int64_t next = static_cast<int64_t>(currentMusic) + 1;
    // Only the current index moves; the stored one keeps the value StartMusic gave it.
    currentMusic = static_cast<int32_t>(count > 0 ? next % count : (next > INT32_MAX ? 0 : next));
    PlayMusic();
}

HP_REGISTER(MusicPlayer, "MusicPlayer") {
    t.Field("clips", &MusicPlayer::clips)
        .Field("audioSource", &MusicPlayer::audioSource)
        .Field("delayBeforeMusicOn", &MusicPlayer::delayBeforeMusicOn)
        .Field("currentMusic", &MusicPlayer::currentMusic)
        .Field("isTurnOn", &MusicPlayer::isTurnOn);
    t.Op("NextMusic", &MusicPlayer::NextMusic);
}

}  // namespace hp
