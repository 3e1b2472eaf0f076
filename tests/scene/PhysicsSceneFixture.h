#pragma once
// Scene tests with the physics world (and navigation, when asked) in the frame.

#include <memory>
#include <string>

#include "host/physics/PhysicsWorld.h"
#include "support/SceneFixture.h"

namespace hp::test {

class PhysicsSceneFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (!Rt().GetSystem<PhysicsWorld>()) Eng().Own(std::make_unique<PhysicsWorld>());
        _world = Rt().GetSystem<PhysicsWorld>();
    }
    void TearDown() override {
        Physics::queriesHitTriggers = true;
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b) Physics::IgnoreLayerCollision(a, b, false);
        SceneFixture::TearDown();
    }
    PhysicsWorld& World() { return *_world; }
    // Runs frames until at least `n` more physics steps have happened.
    void Steps(int n) {
        uint64_t until = _world->StepCount() + static_cast<uint64_t>(n);
        while (_world->StepCount() < until) Step();
    }

    PhysicsWorld* _world = nullptr;
};

}  // namespace hp::test
