#pragma once
// A triangle mesh ready for Bullet: the triangles, their index arrays and the BVH over them.
// Built-in shapes are made once and shared by every collider that names them.

#include <btBulletCollisionCommon.h>

#include <memory>
#include <string_view>

#include "platform/Physics.h"

namespace hp {

struct MeshShapeData {
    CollisionMesh mesh;  // local space, bad triangles dropped
    Vec3 lo, hi;         // local bounds of the vertices
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;  // none when there are no triangles

    static std::shared_ptr<const MeshShapeData> Make(CollisionMesh mesh);
    // The shared mesh of a built-in shape; none for an unknown name.
    static std::shared_ptr<const MeshShapeData> Builtin(std::string_view name);
    // The mesh a collider uses: its own, its named shape, or its object's drawn primitive.
    static std::shared_ptr<const MeshShapeData> For(const MeshCollider& c);
};

}  // namespace hp
