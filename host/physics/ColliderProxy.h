#pragma once
// A collider as the world keeps it: its placed shape for queries, its Bullet shape and
// collision object, its leaf in the query tree, and the body it moves with.

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>

#include "host/physics/MeshShapeData.h"
#include "host/physics/ShapeFrame.h"

struct btDbvtNode;

namespace hp {

struct BodyProxy;

// Its first cache line holds all a query's hit reads of it.
struct alignas(64) ColliderProxy {
    Collider* collider = nullptr;
    LifeBlock* life = nullptr;  // the collider's, which a hit's handle counts on: fetched with the hit
    // The body's component (none: static) and its life block, kept here as body->rb is, so that
    // a hit reads neither the body nor the component.
    Rigidbody* rb = nullptr;
    LifeBlock* rbLife = nullptr;
    SceneObject* object = nullptr;
    BodyProxy* body = nullptr;  // the rigid body it moves with, or none (static)
    uint64_t order = 0;         // when it joined: query results come in this order
    bool trigger = false;
    // Has a body, or its object moved after it joined: it is looked at before every query and
    // may set off triggers.
    bool moving = false;
    uint32_t version = 0;     // object transform version the frame was made from
    uint64_t stamp = 0;       // new each time its shape or pose is made again (world-unique)
    Vec3 madeScale{1, 1, 1};  // object scale the shapes were made for
    // What the frame was last made from (the object's pose and scale, the collider's settings):
    // while none of them changed, it would be made the same again.
    Vec3 framePos, frameScale;
    Quat frameRot;
    uint32_t frameGeometry = ~0u;

    ShapeFrame frame;
    Vec3 lo, hi;  // world bounds
    std::shared_ptr<const MeshShapeData> mesh;

    std::unique_ptr<btCollisionShape> shape;  // exact shape in world units (none: nothing to collide)
    std::unique_ptr<btCollisionShape> hull;   // a mesh on a dynamic body: what the simulation uses
    // Shapes this collider had before, kept by their size: a crouch and a stand swap between two
    // made once instead of making new ones.
    struct Spare {
        ColliderShape kind;
        int axis;
        Vec3 size;
        std::unique_ptr<btCollisionShape> shape;
    };
    Spare spares[3];
    btCollisionObject co;  // pose and shape; in the Bullet world for static colliders
    bool inBullet = false;
    bool bulletBoundsStale = false;  // moved since Bullet last had its bounds (see PhysicsWorld)

    btDbvtNode* leaf = nullptr;
    bool dynamicLeaf = false;
    size_t index = 0;  // in the world's collider list
    size_t movingIndex = ~size_t(0);
    ColliderProxy* nextMover = nullptr;  // the next moving collider on its object
    int childIndex = -1;                 // in the body's compound shape
};

}  // namespace hp
