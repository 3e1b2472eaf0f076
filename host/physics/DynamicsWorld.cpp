#include "host/physics/DynamicsWorld.h"

#include <algorithm>

namespace hp {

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

void DynamicsWorld::updateAabbs() {
    if (getForceUpdateAllAabbs()) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    // The broadphase's tree depends on the order of updates: the world's own order it is.
    _awake.clear();
    for (btRigidBody* b : _bodies)
        if (b->isActive()) _awake.push_back(b);
    std::sort(_awake.begin(), _awake.end(), [](const btRigidBody* a, const btRigidBody* b) {
        return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    });
    for (btRigidBody* b : _awake) updateSingleAabb(b);
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    for (btRigidBody* b : _bodies)
        if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject())
            b->saveKinematicState(timeStep);
}

}  // namespace hp
