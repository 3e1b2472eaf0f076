#pragma once
// Advances every live animator and legacy animation once a frame by the scaled frame time, after
// the scripts' per-frame hooks (which set parameters and triggers) and before routines resume.

#include <vector>

#include "host/scene/EngineSystem.h"
#include "platform/Ref.h"

namespace hp {

// An end or exit time counts as reached a hair early, so a whole number of frames ends a clip or
// state whose length they add up to, despite float rounding.
constexpr float kAnimationTimeSlack = 1e-5f;

class Animator;
class Animation;

class AnimationSystem final : public EngineSystem {
public:
    // Enabled components join the current engine's lists and leave them.
    static void Add(Animator* a);
    static void Remove(Animator* a);
    static void Add(Animation* a);
    static void Remove(Animation* a);

    void AfterUpdate(Runtime& rt) override;
    int Order() const override { return 20; }  // after the character motors

private:
    std::vector<Ref<Animator>> _animators;
    std::vector<Ref<Animation>> _animations;
};

}  // namespace hp
