#include "platform/Rendering.h"

namespace hp {

HP_REGISTER(MeshRenderer, "MeshRenderer") { t.Base<Renderer>().Field("mesh", &MeshRenderer::mesh); }

HP_REGISTER(SkinnedMeshRenderer, "SkinnedMeshRenderer") {
    t.Base<Renderer>().Field("mesh", &SkinnedMeshRenderer::mesh);
}

}  // namespace hp
