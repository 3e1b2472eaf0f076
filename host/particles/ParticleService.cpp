/*
 * Reads the frame's time step once and passes it to Simulate on each listed system that is active
 * and enabled.
 */
#include "host/particles/ParticleService.h"

#include "host/scene/Runtime.h"
#include "platform/Particles.h"

namespace hp {

void ParticleService::AfterUpdate(Runtime& rt) {
    const float dt = rt.DeltaTime();
    for (ParticleSystem* p : ParticleSystem::All())
        if (p->IsActiveAndEnabled()) p->Simulate(dt);
}

}  // namespace hp
