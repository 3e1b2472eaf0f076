/*
 * Forwards the frame's drawing steps to the backend, putting NullRenderBackend in for a null one
 * so neither step needs a check.
 */
#include "host/render/RenderSystem.h"

namespace hp {

RenderSystem::RenderSystem(std::unique_ptr<RenderBackend> backend) : _backend(std::move(backend)) {
    if (!_backend) _backend = std::make_unique<NullRenderBackend>();
}

void RenderSystem::Render(Runtime& rt) { _backend->DrawScene(rt); }

void RenderSystem::EndFrame(Runtime& rt) { _backend->Present(rt); }

}  // namespace hp
