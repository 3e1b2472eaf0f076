/*
 * Keeps the shared materials a renderer was given and, from the first call to Materials, its own
 * copies of them.
 */
#include "platform/Rendering.h"

namespace hp {

HP_REGISTER(Renderer, "Renderer") {
    t.Property("materials", &Renderer::SetSharedMaterials)
        .Field("castShadows", &Renderer::castShadows)
        .Field("receiveShadows", &Renderer::receiveShadows);
}

void Renderer::SetSharedMaterials(std::vector<MaterialRef> m) {
    _shared = std::move(m);
    // Copies of the old list are dropped, so the next Materials call makes new ones.
    _own.clear();
    _ownMade = false;
}

const std::vector<MaterialRef>& Renderer::Materials() {
    if (!_ownMade) {
        _own.clear();
        // Null entries stay null, so positions match the shared list.
        for (auto& m : _shared) _own.push_back(m ? m->Instance() : nullptr);
        _ownMade = true;
    }
    return _own;
}

MaterialRef Renderer::GetMaterial() {
    const auto& m = Materials();
    return m.empty() ? nullptr : m.front();
}

void Renderer::SetMaterials(std::vector<MaterialRef> m) {
    _own = std::move(m);
    // Without this, Materials would replace the given list with copies of the shared one.
    _ownMade = true;
}

}  // namespace hp
