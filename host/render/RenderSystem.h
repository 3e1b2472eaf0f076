#pragma once
// Drawing in the frame: the backend draws the scene at step 7 and presents at the end.

#include <memory>

#include "host/render/RenderBackend.h"
#include "host/scene/EngineSystem.h"

namespace hp {

class RenderSystem : public EngineSystem {
public:
    // Without a backend, the headless one.
    explicit RenderSystem(std::unique_ptr<RenderBackend> backend = nullptr);
    void Render(Runtime& rt) override;
    void EndFrame(Runtime& rt) override;
    int Order() const override { return 100; }
    RenderBackend& Backend() { return *_backend; }
    // A window or offscreen backend in place of the one given at construction.
    void SetBackend(std::unique_ptr<RenderBackend> b) {
        _backend = b ? std::move(b) : std::make_unique<NullRenderBackend>();
    }

private:
    std::unique_ptr<RenderBackend> _backend;
};

}  // namespace hp
