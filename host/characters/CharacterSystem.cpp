/*
 * Holds handles to the motors added to the current engine's system and steps the active ones with
 * the frame's delta time.
 */
#include "host/characters/CharacterSystem.h"

#include <algorithm>

#include "host/scene/Runtime.h"
#include "platform/CharacterMotor.h"

namespace hp {

namespace {
CharacterSystem* Current() { return Runtime::CurrentSystem<CharacterSystem>(); }
}  // namespace

void CharacterSystem::Add(CharacterMotor* m) {
    if (CharacterSystem* s = Current()) s->_live.emplace_back(m);
}

// Handles whose motor is already gone are swept out in the same pass.
void CharacterSystem::Remove(CharacterMotor* m) {
    if (CharacterSystem* s = Current())
        std::erase_if(s->_live, [m](const Ref<CharacterMotor>& r) { return !r || r.Get() == m; });
}

void CharacterSystem::AfterUpdate(Runtime& rt) {
    // A copy: a motor's shot may kill, disable or destroy other characters.
    _step.assign(_live.begin(), _live.end());
    float dt = rt.DeltaTime();
    // Each handle is checked just before its step, so a motor destroyed or disabled earlier in the
    // pass is skipped.
    for (auto& r : _step)
        if (CharacterMotor* m = r.Get(); m && m->IsActiveAndEnabled()) m->Step(dt);
}

}  // namespace hp
