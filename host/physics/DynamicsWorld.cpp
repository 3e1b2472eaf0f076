#include "host/physics/DynamicsWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <new>

namespace hp {

namespace {
bool InWorldOrder(const btCollisionObject* a, const btCollisionObject* b) {
    return a->getWorldArrayIndex() < b->getWorldArrayIndex();
}
}  // namespace

// Bullet's island passes, which tag every object of the world before and after the union of
// touching bodies, over the rigid bodies alone. A static object's tags are the same after every
// step (no island, no solver body), so they are written once, when it joins.
class DynamicsWorld::Islands final : public btSimulationIslandManager {
public:
    explicit Islands(const std::vector<btRigidBody*>& bodies) : _bodies(bodies) {}

    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        // Island numbers follow the world's order of the bodies that take part.
        _ordered.assign(_bodies.begin(), _bodies.end());
        std::sort(_ordered.begin(), _ordered.end(), InWorldOrder);
        int index = 0;
        for (btRigidBody* b : _ordered) {
            if (!b->isStaticOrKinematicObject()) b->setIslandTag(index++);
            b->setCompanionId(-1);
            b->setHitFraction(1);
        }
        initUnionFind(index);
        findUnions(dispatcher, world);
    }

    void storeIslandActivationState(btCollisionWorld*) override {
        int index = 0;
        for (btRigidBody* b : _ordered) {
            if (!b->isStaticOrKinematicObject()) {
                b->setIslandTag(getUnionFind().find(index));
                getUnionFind().getElement(index).m_sz = b->getWorldArrayIndex();
                b->setCompanionId(-1);
                ++index;
            } else {
                b->setIslandTag(-1);
                b->setCompanionId(-2);
            }
        }
    }

    static void Settle(btCollisionObject& o) {
        o.setIslandTag(-1);
        o.setCompanionId(-2);
        o.setHitFraction(1);
    }

private:
    const std::vector<btRigidBody*>& _bodies;
    std::vector<btRigidBody*> _ordered;  // this step's bodies in the world's order
};

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                             btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    // Bullet made its own manager the way it frees it: ours takes its place the same way.
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(_bodies);
}

void DynamicsWorld::addRigidBody(btRigidBody* body) {
    const int before = getNumCollisionObjects();
    btDiscreteDynamicsWorld::addRigidBody(body);
    if (getNumCollisionObjects() > before) _bodies.push_back(body);
}

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    const int before = getNumCollisionObjects();
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    if (getNumCollisionObjects() > before) _bodies.push_back(body);
}

void DynamicsWorld::removeRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::removeRigidBody(body);
    std::erase(_bodies, body);
}

void DynamicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    const int before = getNumCollisionObjects();
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    if (getNumCollisionObjects() > before && !btRigidBody::upcast(object)) {
        btAssert(object->isStaticObject());
        Islands::Settle(*object);
    }
}

void DynamicsWorld::updateAabbs() {
    if (getForceUpdateAllAabbs()) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    // The broadphase's tree depends on the order of updates: the world's own order it is.
    _awake.clear();
    for (btRigidBody* b : _bodies)
        if (b->isActive()) _awake.push_back(b);
    std::sort(_awake.begin(), _awake.end(), InWorldOrder);
    for (btRigidBody* b : _awake) updateSingleAabb(b);
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    for (btRigidBody* b : _bodies)
        if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject())
            b->saveKinematicState(timeStep);
}

}  // namespace hp
