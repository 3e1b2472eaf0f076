#pragma once
// Bullet's world as the game's physics uses it: every collider without a body is a static,
// sleeping object that Bullet never wakes, so the per-step work that Bullet does by walking every
// object (bounds of awake objects, kinematic bodies' state, the simulation islands) walks the
// rigid bodies alone, in the same order, with the same result. A collision object that is not a
// rigid body must be static when it joins and stay so while it is in the world.

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace hp {

class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* config);

    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;
    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^
                                       btBroadphaseProxy::StaticFilter) override;
    void updateAabbs() override;

protected:
    void saveKinematicState(btScalar timeStep) override;

private:
    class Islands;
    std::vector<btRigidBody*> _bodies;  // every rigid body in the world
    std::vector<btRigidBody*> _awake;   // scratch: this step's awake ones in the world's order
};

}  // namespace hp
