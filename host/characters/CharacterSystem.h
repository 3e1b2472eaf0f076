#pragma once
// Steps every live character motor once a frame, after the scripts' per-frame hooks (which give
// the motors their inputs) and before their after-frame hooks (cameras read the final pose).

#include <vector>

#include "host/scene/EngineSystem.h"
#include "platform/Ref.h"

namespace hp {

class CharacterMotor;

class CharacterSystem final : public EngineSystem {
public:
    // Enabled motors join the current engine's list and leave it; with no engine they wait.
    static void Add(CharacterMotor* m);
    static void Remove(CharacterMotor* m);

    void AfterUpdate(Runtime& rt) override;
    int Order() const override { return 10; }  // after the physics world's own bookkeeping

private:
    std::vector<Ref<CharacterMotor>> _live;
    std::vector<Ref<CharacterMotor>> _step;  // reused each frame
};

}  // namespace hp
