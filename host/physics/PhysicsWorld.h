#pragma once
// The physics world: Bullet simulates the rigid bodies; our own trees and exact shape tests
// answer the scene queries (PhysicsQueries) and find the trigger overlaps (TriggerTracker). This
// class keeps the colliders and bodies in step with their objects and steps the simulation. One
// world serves the current runtime; the app and the test fixture make it and add it to the frame.
//
// Per fixed step: colliders and bodies catch up with their objects (a moved dynamic body is
// teleported, a kinematic one follows), Bullet steps, dynamic bodies write their poses back to
// their objects, then trigger enter / stay / exit are delivered.

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <span>
#include <vector>

#include "host/physics/BodyProxy.h"
#include "host/physics/ColliderProxy.h"
#include "host/physics/DynamicsWorld.h"
#include "host/physics/PhysicsQueries.h"
#include "host/physics/QueryTree.h"
#include "host/physics/ShapeContacts.h"
#include "host/physics/TriggerTracker.h"
#include "host/scene/EngineSystem.h"
#include "platform/Physics.h"
#include "platform/SceneObject.h"

namespace hp {

class PhysicsWorld final : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The newest world still alive, or none.
    static PhysicsWorld* Current();

    void OnSceneLoaded(Runtime& rt) override;
    void OnSceneUnloading(Runtime& rt) override;
    void FixedStep(Runtime& rt, float dt) override;

    // Components join and leave from their enable and disable hooks.
    void Add(Collider& c);
    void Remove(Collider& c);
    void GeometryChanged(Collider& c);
    void TriggerChanged(Collider& c);
    void Add(Rigidbody& rb);
    void Remove(Rigidbody& rb);
    void SettingsChanged(Rigidbody& rb);

    // The scene queries; the Physics API forwards there.
    PhysicsQueries& Queries() { return _queries; }

    // Every collider and body brought up to date with its object.
    void SyncAll();
    // Only the colliders that move, and only when some object moved since the last time (each
    // query asks; most find nothing to do); the query tree's layer copies when a layer changed.
    void SyncMoving() {
        // Asked by every query: the common answer, nothing to do, costs no call.
        if (SceneObject::LayerChangeCount() != _syncedLayers || SceneObject::MoveCount() != _syncedMoves)
            SyncChanged();
    }

    void ApplyGravity(Vec3 g);
    static bool LayersCollide(int a, int b);

    size_t ColliderCount() const { return _colliders.size(); }
    // The latest stamp any collider's placed shape was given (in any world), and the latest given
    // to one outside the moving colliders' tree.
    static uint64_t LastChange();
    static uint64_t LastStillChange();
    // Grows with every change a query could see: a collider placed anew, joining, leaving or
    // moving onto or off a body, a layer change taken in, the tree rebuilt, a world made or gone.
    static uint64_t ChangeCount();
    // Whether the collider belongs to this world.
    bool Holds(const ColliderProxy& p) const {
        return p.index < _colliders.size() && _colliders[p.index].get() == &p;
    }
    size_t BodyCount() const { return _bodies.size(); }
    uint64_t StepCount() const { return _steps; }
    btDiscreteDynamicsWorld& Dynamics() { return *_dynamics; }

private:
    void Scan(Runtime& rt);
    BodyProxy* FindBody(SceneObject* obj) const;
    void BuildShape(ColliderProxy& p);
    void RefreshPose(ColliderProxy& p);
    void MakeMoving(ColliderProxy& p);
    void MakeStatic(ColliderProxy& p);
    void Attach(ColliderProxy& p, BodyProxy& b);
    // Moves a collider onto a body without rebuilding the body's shape; callers rebuild once.
    void Join(ColliderProxy& p, BodyProxy& b);
    void Detach(ColliderProxy& p);
    void RebuildBody(BodyProxy& b);
    void SyncBodies();
    void WriteBack();

    // Made in this order, before the parts below that work with them.
    // Bullet sees only the moving bodies' pairs (queries and triggers use our own trees): the
    // mission peaks at a few contact manifolds, so pools of 256 rather than Bullet's 4096, which
    // a new world filled (megabytes) on every load. A busier scene takes the rest from the heap.
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
    std::unique_ptr<btDefaultCollisionConfiguration> _config =
        std::make_unique<btDefaultCollisionConfiguration>(PoolSizes());
    std::unique_ptr<btCollisionDispatcher> _dispatcher =
        std::make_unique<btCollisionDispatcher>(_config.get());
    std::unique_ptr<btDbvtBroadphase> _broadphase = std::make_unique<btDbvtBroadphase>();
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver =
        std::make_unique<btSequentialImpulseConstraintSolver>();
    std::unique_ptr<DynamicsWorld> _dynamics =
        std::make_unique<DynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(), _config.get());
    std::unique_ptr<btOverlapFilterCallback> _filter;

    std::vector<std::unique_ptr<ColliderProxy>> _colliders;
    std::vector<std::unique_ptr<BodyProxy>> _bodies;
    std::vector<ColliderProxy*> _moving;
    // Colliders in Bullet moved since its last step: their bounds are handed over before the next
    // one, once, however often they moved (queries use our own trees).
    std::vector<ColliderProxy*> _staleBounds;
    void FlushBounds();
    QueryTree _tree;
    ShapeContacts _contacts{*_dispatcher, _dynamics->getDispatchInfo()};
    TriggerTracker _triggers{_tree, _contacts, _moving};
    PhysicsQueries _queries{*this, _tree, _contacts};
    uint64_t _nextOrder = 1;
    uint64_t _steps = 0;
    void SyncChanged();
    // A collider leaves the counts its object keeps for the world (see SceneObject).
    void Forget(ColliderProxy& p);
    std::vector<ColliderProxy*> _dirty;  // scratch: moved colliders, to be synced in the lists' order
    uint64_t _syncedMoves = ~0ull;       // SceneObject::MoveCount() when the movers were last synced
    uint64_t _syncedStill = ~0ull;       // the count of static colliders' moves at the last full look
    uint64_t _syncedLayers = ~0ull;      // SceneObject::LayerChangeCount() when the tree's tags were
    bool _silent = false;                // the scene is going: leaving volumes reports nothing
};

}  // namespace hp
