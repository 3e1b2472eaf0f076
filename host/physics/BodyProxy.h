#pragma once
// A rigid body as the world keeps it: the Bullet body with a compound of its solid colliders,
// and the colliders that move with it.

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "platform/Physics.h"

namespace hp {

struct ColliderProxy;

struct BodyProxy {
    Rigidbody* rb = nullptr;
    SceneObject* object = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderProxy*> colliders;  // triggers included; only solid ones are in the compound
    Vec3 com;                               // centre of mass from the object, along its axes
    uint32_t version = 0;                   // object transform version last synced with the body
    bool inBullet = false;
    bool hasMovePos = false, hasMoveRot = false;
    Vec3 movePos;
    Quat moveRot;
    size_t index = 0;
};

}  // namespace hp
