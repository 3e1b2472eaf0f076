#pragma once
// The particle service in the frame: after the per-frame hooks, every enabled effect on an
// active object moves on by the frame's scaled time step (a paused game freezes its smoke).

#include "host/scene/EngineSystem.h"

namespace hp {

class ParticleService : public EngineSystem {
public:
    void AfterUpdate(Runtime& rt) override;
    int Order() const override { return 60; }
};

}  // namespace hp
