// The world that walks only its rigid bodies steps exactly as Bullet's own does, islands included.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/physics/DynamicsWorld.h"

namespace hp::test {
namespace {

// One scene in one kind of world: sleeping static boxes, falling boxes, a kinematic pusher.
template <class World>
struct Scene {
    // The world is built from the addresses of the four objects before it, so they must be
    // declared ahead of it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    World world{&dispatcher, &broadphase, &solver, &config};
    // Bullet takes half extents: the box is a unit cube and the slab is 40 by 1 by 40. Centred at
    // y = -0.5, the slab has its top at y = 0.
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape slab{btVector3(20, 0.5f, 20)};
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody* pusher = nullptr;

    Scene() {
        // With this off, Bullet refreshes bounding boxes for active objects and skips sleeping
        // ones, which is why the statics below are put to sleep.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.81f, 0));
        for (int i = 0; i < 12; ++i) {
            auto& o = statics.emplace_back(std::make_unique<btCollisionObject>());
            o->setCollisionShape(i == 0 ? static_cast<btCollisionShape*>(&slab) : &box);
            // Boxes 1 to 11 stand on the slab in a row at z = 4, from x = -7.5 to x = 7.5.
            o->setWorldTransform(
                btTransform(btQuaternion::getIdentity(),
                            i == 0 ? btVector3(0, -0.5f, 0) : btVector3(i * 1.5f - 9, 0.5f, 4)));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            o->setActivationState(ISLAND_SLEEPING);
            world.addCollisionObject(o.get());
        }
        for (int i = 0; i < 10; ++i) {
            btVector3 inertia;
            box.calculateLocalInertia(1, inertia);
            auto& b = bodies.emplace_back(std::make_unique<btRigidBody>(1, nullptr, &box, inertia));
            // Columns come from i % 4 and rows from whole-number i / 4, each box one unit higher
            // than the last: box 5 starts at (-0.5, 6, 0). The tilt makes them land on edges and
            // tumble, so contacts vary.
            b->setWorldTransform(
                btTransform(btQuaternion(0.1f * i, 0.2f, 0), btVector3(i % 4 - 1.5f, 1 + i, i / 4 - 1)));
            world.addRigidBody(b.get());
        }
        // Kinematic as the game makes them: massless, never deactivated.
        auto& k = bodies.emplace_back(std::make_unique<btRigidBody>(0, nullptr, &box));
        k->setCollisionFlags(k->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Set before the body is added: Bullet puts a massless static body to sleep on adding, but
        // that does not override DISABLE_DEACTIVATION.
        k->forceActivationState(DISABLE_DEACTIVATION);
        k->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-8, 0.5f, 0)));
        world.addRigidBody(k.get());
        pusher = k.get();
    }

    void Step(int n) {
        // The pusher sweeps through the pile; a body leaves and comes back, which reorders the world.
        btTransform t = pusher->getWorldTransform();
        // At 0.05 a step the pusher starts from x = -8 and is at -3.45 when body 2 leaves (n = 90)
        // and at -0.45 when it returns (n = 150).
        t.setOrigin(t.getOrigin() + btVector3(0.05f, 0, 0));
        pusher->setWorldTransform(t);
        // Bullet removes an object by swapping it with the last one, so the order changes here and
        // again on return.
        if (n == 90) world.removeRigidBody(bodies[2].get());
        if (n == 150) world.addRigidBody(bodies[2].get());
        // Zero substeps makes Bullet take one step of exactly the given time, with no remainder
        // carried over and no interpolation.
        world.stepSimulation(1.0f / 50, 0, 1.0f / 50);
    }
};

TEST(DynamicsWorldTest, StepsAsBulletsOwnWorldBitForBit) {
    Scene<btDiscreteDynamicsWorld> bullet;
    Scene<DynamicsWorld> ours;
    int awake = 0;
    for (int n = 0; n < 400; ++n) {
        bullet.Step(n);
        ours.Step(n);
        for (size_t i = 0; i < bullet.bodies.size(); ++i) {
            const btTransform& a = bullet.bodies[i]->getWorldTransform();
            const btTransform& b = ours.bodies[i]->getWorldTransform();
            // Bytes are compared, not values, so even 0.0 against -0.0 counts as a difference. The
            // assert stops at the first one, as later steps would merely carry it on.
            ASSERT_EQ(0, memcmp(&a, &b, sizeof a)) << "step " << n << ", body " << i;
            // Body 2 has no broadphase handle while it is out of the world, from step 90 to 149,
            // so its bounds are skipped then.
            if (bullet.bodies[i]->getBroadphaseHandle()) {
                btVector3 lo, hi, lo2, hi2;
                bullet.world.getBroadphase()->getAabb(bullet.bodies[i]->getBroadphaseHandle(), lo, hi);
                ours.world.getBroadphase()->getAabb(ours.bodies[i]->getBroadphaseHandle(), lo2, hi2);
                ASSERT_TRUE(lo == lo2 && hi == hi2) << "step " << n;
            }
            awake += bullet.bodies[i]->isActive() ? 1 : 0;
        }
        // What the island passes leave on every object, statics included, and the islands found.
        const btCollisionObjectArray& as = bullet.world.getCollisionObjectArray();
        // Comparing by index also demands that both worlds keep their objects in the same order
        // after the removal and return.
        const btCollisionObjectArray& bs = ours.world.getCollisionObjectArray();
        ASSERT_EQ(as.size(), bs.size());
        for (int i = 0; i < as.size(); ++i) {
            // Bullet's island pass writes tags, companion ids and hit fractions on static objects
            // too, so a world that does not walk them must still leave the same values there.
            ASSERT_EQ(as[i]->getIslandTag(), bs[i]->getIslandTag()) << "step " << n << ", object " << i;
            ASSERT_EQ(as[i]->getCompanionId(), bs[i]->getCompanionId()) << "step " << n << ", object " << i;
            ASSERT_EQ(as[i]->getHitFraction(), bs[i]->getHitFraction()) << "step " << n << ", object " << i;
            ASSERT_EQ(as[i]->getActivationState(), bs[i]->getActivationState()) << "step " << n;
            ASSERT_EQ(as[i]->getDeactivationTime(), bs[i]->getDeactivationTime()) << "step " << n;
        }
        btUnionFind& ua = bullet.world.getSimulationIslandManager()->getUnionFind();
        btUnionFind& ub = ours.world.getSimulationIslandManager()->getUnionFind();
        ASSERT_EQ(ua.getNumElements(), ub.getNumElements()) << "step " << n;
        for (int i = 0; i < ua.getNumElements(); ++i) {
            // Elements are matched one by one, so the islands must agree in their order as well as
            // in their members.
            ASSERT_EQ(ua.getElement(i).m_id, ub.getElement(i).m_id) << "step " << n;
            ASSERT_EQ(ua.getElement(i).m_sz, ub.getElement(i).m_sz) << "step " << n;
        }
    }
    // The boxes came to rest and were pushed awake again.
    EXPECT_GT(awake, 400);
    // The pusher is active in all 400 steps and gives 400 by itself, so more means falling boxes
    // were awake too. Eleven bodies awake throughout would give 4400, so less means some body
    // slept.
    EXPECT_LT(awake, 400 * 11);
}

}  // namespace
}  // namespace hp::test
