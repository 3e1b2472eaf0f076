#include "host/animation/AnimationSystem.h"

#include <algorithm>

#include "host/scene/Runtime.h"
#include "platform/Animation.h"
#include "platform/Animator.h"

namespace hp {

namespace {
struct Live {
    std::vector<Ref<Animator>> animators;
    std::vector<Ref<Animation>> animations;
};
Live& L() {
    static Live l;
    return l;
}
AnimationSystem& Instance() {
    static AnimationSystem s;
    return s;
}
template <class T>
void Drop(std::vector<Ref<T>>& list, T* a) {
    std::erase_if(list, [a](const Ref<T>& r) { return !r || r.Get() == a; });
}
}  // namespace

void AnimationSystem::EnsureInFrame() {
    Runtime* rt = Runtime::Current();
    if (rt && !rt->GetSystem<AnimationSystem>()) rt->AddSystem(&Instance());
}

void AnimationSystem::Add(Animator* a) {
    EnsureInFrame();
    L().animators.emplace_back(a);
}
void AnimationSystem::Remove(Animator* a) { Drop(L().animators, a); }
void AnimationSystem::Add(Animation* a) {
    EnsureInFrame();
    L().animations.emplace_back(a);
}
void AnimationSystem::Remove(Animation* a) { Drop(L().animations, a); }

void AnimationSystem::AfterUpdate(Runtime& rt) {
    // Advancing calls no script, so the lists cannot change underneath.
    const float dt = rt.DeltaTime();
    for (auto& r : L().animators)
        if (Animator* a = r.Get(); a && a->IsActiveAndEnabled()) a->Advance(dt);
    for (auto& r : L().animations)
        if (Animation* a = r.Get(); a && a->IsActiveAndEnabled()) a->Advance(dt);
}

}  // namespace hp
