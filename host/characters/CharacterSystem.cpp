#include "host/characters/CharacterSystem.h"

#include <algorithm>

#include "host/scene/Runtime.h"
#include "platform/CharacterMotor.h"

namespace hp {

namespace {
std::vector<Ref<CharacterMotor>>& Live() {
    static std::vector<Ref<CharacterMotor>> live;
    return live;
}
CharacterSystem& Instance() {
    static CharacterSystem s;
    return s;
}
}  // namespace

void CharacterSystem::EnsureInFrame() {
    Runtime* rt = Runtime::Current();
    if (rt && !rt->GetSystem<CharacterSystem>()) rt->AddSystem(&Instance());
}

void CharacterSystem::Add(CharacterMotor* m) {
    EnsureInFrame();
    Live().emplace_back(m);
}

void CharacterSystem::Remove(CharacterMotor* m) {
    std::erase_if(Live(), [m](const Ref<CharacterMotor>& r) { return !r || r.Get() == m; });
}

void CharacterSystem::AfterUpdate(Runtime& rt) {
    // A copy: a motor's shot may kill, disable or destroy other characters.
    _step.assign(Live().begin(), Live().end());
    float dt = rt.DeltaTime();
    for (auto& r : _step)
        if (CharacterMotor* m = r.Get(); m && m->IsActiveAndEnabled()) m->Step(dt);
}

}  // namespace hp
