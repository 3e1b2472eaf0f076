#include "MainMenuNew/Scripts/PoliceDance.h"

#include "MainMenuNew/Scripts/MusicPlayer.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {

void PoliceDance::Awake() {
    // Read when the officer is made, before the music player's start rewrites the value: the first
    // dance of a visit is the number of the visit's track, whichever object the scene lists first.
    currentDance = PrefStore::GetInt("MenuMusic", 0);
    if (currentDance < 0) currentDance = 0;
}

void PoliceDance::OnEnable() {
    MusicPlayer::OnMusicStarted.AddListener(this, [this] { HandleMusicStarted(); });
}

void PoliceDance::OnDisable() { MusicPlayer::OnMusicStarted.RemoveListeners(this); }

void PoliceDance::HandleMusicStarted() {
    if (Animator* a = anim.Get()) a->SetInteger("Dance", currentDance);
    const int64_t next = static_cast<int64_t>(currentDance) + 1;
    currentDance = static_cast<int32_t>(totalDances > 0 ? next % totalDances : (next > INT32_MAX ? 0 : next));
}

HP_REGISTER(PoliceDance, "PoliceDance") {
    t.Field("anim", &PoliceDance::anim)
        .Field("totalDances", &PoliceDance::totalDances)
        .Field("currentDance", &PoliceDance::currentDance);
    t.Op("HandleMusicStarted", &PoliceDance::HandleMusicStarted);
}

}  // namespace hp
