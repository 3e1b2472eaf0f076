#pragma once
// A host service that takes part in the frame (physics, navigation, characters, audio, ...).
// The runtime calls these at fixed points of the frame; see Runtime::Frame for the order.

namespace hp {

class Runtime;

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // After the scene's objects are created and awake, before its first frame.
    virtual void OnSceneLoaded(Runtime&) {}
    // Before the scene's non-surviving objects are destroyed.
    virtual void OnSceneUnloading(Runtime&) {}
    // Step 1, after input is sampled.
    virtual void BeginFrame(Runtime&) {}
    // Step 3, per fixed step after the physics-step hooks: advance the world by dt and
    // deliver trigger enter / stay / exit.
    virtual void FixedStep(Runtime&, float dt) {}
    // Step 4, after the scripts' per-frame hooks (host controllers that follow script input).
    virtual void AfterUpdate(Runtime&) {}
    // Step 7, before the immediate-mode GUI pass.
    virtual void Render(Runtime&) {}
    // Step 9, after destroys took effect.
    virtual void EndFrame(Runtime&) {}
    // Whether its work is the game's AI (path following, crowds), timed apart in the frame.
    virtual bool CountsAsAi() const { return false; }
    // Lower runs first within a step.
    virtual int Order() const { return 0; }
};

}  // namespace hp
