/*
 * Registers both mesh renderers on top of Renderer's fields; MeshRenderer also has Meshes look up
 * its mesh's triangles.
 */
#include "platform/Meshes.h"
#include "platform/Rendering.h"

namespace hp {

HP_REGISTER(MeshRenderer, "MeshRenderer") { t.Base<Renderer>().Field("mesh", &MeshRenderer::mesh); }

bool MeshRenderer::Triangles(CollisionMesh& out) const { return Meshes::Triangles(mesh, out); }

HP_REGISTER(SkinnedMeshRenderer, "SkinnedMeshRenderer") {
    t.Base<Renderer>().Field("mesh", &SkinnedMeshRenderer::mesh);
}

}  // namespace hp
