#pragma once
// A collider's shape as placed in the world: its kind, pose (the object's rotation, the centre
// offset applied) and scaled dimensions. Made from the collider's settings and its object's
// transform; the queries work on it.

#include "platform/Physics.h"

namespace hp {

struct MeshShapeData;

struct ShapeFrame {
    ColliderShape kind = ColliderShape::Box;
    Vec3 pos;
    Quat rot;
    Quat invRot;
    Vec3 scale{1, 1, 1};  // the object's scale (meshes keep their own vertices and scale here)
    Vec3 half;            // box
    float radius = 0;     // sphere and capsule
    float segHalf = 0;    // capsule: from the middle to a cap centre
    int axis = 1;         // capsule
    const MeshShapeData* mesh = nullptr;

    // From the collider's settings and its object's current transform.
    static ShapeFrame Of(const Collider& c);
    // The same shape placed at another pose of its object (posed queries).
    static ShapeFrame Of(const Collider& c, Vec3 objectPos, Quat objectRot);

    Vec3 ToLocal(Vec3 world) const { return invRot * (world - pos); }
    Vec3 ToWorld(Vec3 local) const { return pos + rot * local; }
    // Capsule cap centres in the world.
    Vec3 CapA() const;
    Vec3 CapB() const;
};

}  // namespace hp
