#pragma once
// The interface service in the frame: after input is sampled it turns presses and releases
// of the pointer and of touches into clicks on the interface (a click lands when the press
// and the release find the same target), keeps anchored elements placed when the screen size
// changes, holds the on-screen controls (OnScreenControl) pressed by a pointer, and starts each
// frame's immediate-mode GUI pass.

#include <vector>

#include "host/scene/EngineSystem.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/SceneObject.h"

namespace hp {

class OnScreenControl;

class UiSystem : public EngineSystem {
public:
    UiSystem();
    void BeginFrame(Runtime& rt) override;
    void Render(Runtime& rt) override;
    void OnSceneLoaded(Runtime& rt) override;
    int Order() const override { return 10; }

private:
    struct Press {
        int pointer;  // -1 the mouse, else a touch's fingerId
        Ref<SceneObject> target;
    };
    struct Grip {
        int pointer;
        Ref<OnScreenControl> control;
        Vec2 last;
    };
    void Pressed(int pointer, Vec2 at);
    void Released(int pointer, Vec2 at, bool click, int button);
    void Grab(int pointer, Vec2 at);
    void Drag(int pointer, Vec2 at);
    void LetGo(int pointer);

    std::vector<Press> _presses;
    std::vector<Grip> _grips;
    uint32_t _screenVersion = 0;
};

}  // namespace hp
