#pragma once
// A dancing officer of the menu street: moves on to its next dance whenever a menu track starts.

#include <cstdint>

#include "platform/Animator.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class PoliceDance : public SceneScript {
public:
    Ref<Animator> anim;
    int32_t totalDances = 1;
    int32_t currentDance = 0;  // the dance number set at the next track start

    void HandleMusicStarted();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace hp
