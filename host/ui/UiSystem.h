#pragma once
// The interface service in the frame: after input is sampled it turns presses and releases
// of the pointer and of touches into clicks on the interface (a click lands when the press
// and the release find the same target), keeps anchored elements placed when the screen size
// changes, and starts each frame's immediate-mode GUI pass.

#include <vector>

#include "host/scene/EngineSystem.h"
#include "platform/Ref.h"
#include "platform/SceneObject.h"

namespace hp {

class UiSystem : public EngineSystem {
public:
    void BeginFrame(Runtime& rt) override;
    void Render(Runtime& rt) override;
    void OnSceneLoaded(Runtime& rt) override;
    int Order() const override { return 10; }

private:
    struct Press {
        int pointer;  // -1 the mouse, else a touch's fingerId
        Ref<SceneObject> target;
    };
    void Pressed(int pointer, Vec2 at);
    void Released(int pointer, Vec2 at, bool click, int button);

    std::vector<Press> _presses;
    uint32_t _screenVersion = 0;
};

}  // namespace hp
