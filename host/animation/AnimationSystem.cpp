/*
 * Holds the enabled animators and legacy animations and advances them once a frame. Components
 * come in through Add and go out through Remove, which act on the current runtime's system and do
 * nothing without one. AfterUpdate then walks the animators first and the animations second.
 */
#include "host/animation/AnimationSystem.h"

#include <algorithm>

#include "host/scene/Runtime.h"
#include "platform/Animation.h"
#include "platform/Animator.h"

namespace hp {

namespace {
AnimationSystem* Current() { return Runtime::CurrentSystem<AnimationSystem>(); }
template <class T>
void Drop(std::vector<Ref<T>>& list, T* a) {
    // Also sweeps out references that have gone empty, which no later Remove could match by
    // address.
    std::erase_if(list, [a](const Ref<T>& r) { return !r || r.Get() == a; });
}
}  // namespace

void AnimationSystem::Add(Animator* a) {
    // Duplicates are not looked for: a component added twice would advance twice a frame.
    if (AnimationSystem* s = Current()) s->_animators.emplace_back(a);
}
void AnimationSystem::Remove(Animator* a) {
    if (AnimationSystem* s = Current()) Drop(s->_animators, a);
}
void AnimationSystem::Add(Animation* a) {
    if (AnimationSystem* s = Current()) s->_animations.emplace_back(a);
}
void AnimationSystem::Remove(Animation* a) {
    if (AnimationSystem* s = Current()) Drop(s->_animations, a);
}

void AnimationSystem::AfterUpdate(Runtime& rt) {
    // Advancing calls no script, so the lists cannot change underneath.
    const float dt = rt.DeltaTime();
    // An entry may have gone empty since the last sweep, so each reference is tested before use.
    for (auto& r : _animators)
        if (Animator* a = r.Get(); a && a->IsActiveAndEnabled()) a->Advance(dt);
    for (auto& r : _animations)
        if (Animation* a = r.Get(); a && a->IsActiveAndEnabled()) a->Advance(dt);
}

}  // namespace hp
