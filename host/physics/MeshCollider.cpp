/*
 * Registers MeshCollider by name on top of Collider, with the setters for its vertices, triangles,
 * named shape and convex flag.
 */
#include "platform/Physics.h"

namespace hp {

HP_REGISTER(MeshCollider, "MeshCollider") {
    t.Base<Collider>()
        .Property("vertices", &MeshCollider::SetVertices)
        .Property("triangles", &MeshCollider::SetTriangles)
        .Property("shape", &MeshCollider::SetSharedShape)
        .Property("convex", &MeshCollider::SetConvex);
}

}  // namespace hp
