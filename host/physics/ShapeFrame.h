#pragma once
// A collider's shape as placed in the world: its kind, pose (the object's rotation, the centre
// offset applied) and scaled dimensions. Made from the collider's settings and its object's
// transform; the queries work on it.

#include "platform/Physics.h"

namespace hp {

struct MeshShapeData;

// What a ray against a box reads comes first, within 56 bytes, so that the query tree's copy
// (behind an 8-byte pointer) keeps it in one cache line.
struct ShapeFrame {
    ColliderShape kind = ColliderShape::Box;
    Vec3 pos;
    Quat invRot;
    Vec3 half;  // box
    Quat rot;
    float radius = 0;     // sphere and capsule
    float segHalf = 0;    // capsule: from the middle to a cap centre
    int axis = 1;         // capsule
    Vec3 scale{1, 1, 1};  // the object's scale (meshes keep their own vertices and scale here)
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
