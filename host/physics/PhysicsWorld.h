#pragma once
// The physics world: Bullet simulates the rigid bodies; our own trees and exact shape tests
// answer the scene queries and find the trigger overlaps. One world serves the current runtime;
// the app and the test fixture make it and add it to the frame.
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
#include "host/physics/QueryTree.h"
#include "host/scene/EngineSystem.h"
#include "platform/Physics.h"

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

    // Scene queries; the Physics API forwards here. Directions are unit length.
    bool Raycast(Vec3 o, Vec3 d, float maxDistance, uint32_t mask, bool triggers, RaycastHit* hit);
    int RaycastAll(Vec3 o, Vec3 d, float maxDistance, uint32_t mask, bool triggers,
                   std::vector<RaycastHit>& out);
    int RaycastBuffer(Vec3 o, Vec3 d, float maxDistance, uint32_t mask, bool triggers,
                      std::span<RaycastHit> out);
    // Fills `list` (cleared first) when given, else `buffer`; returns the count written.
    int OverlapSphere(Vec3 c, float r, uint32_t mask, bool triggers, std::vector<Collider*>* list,
                      std::span<Collider*> buffer);
    int OverlapShape(const btConvexShape& shape, const btTransform& pose, uint32_t mask, bool triggers,
                     std::vector<Collider*>* list, std::span<Collider*> buffer);
    // A capsule (cap centres a and b; a == b for a sphere) moved along d: the first collider it
    // meets, leaving out those it already touches where it starts.
    bool CapsuleCast(Vec3 a, Vec3 b, float r, Vec3 d, float maxDistance, uint32_t mask, bool triggers,
                     RaycastHit& hit);
    int OverlapCapsule(Vec3 a, Vec3 b, float r, uint32_t mask, bool triggers, std::vector<Collider*>* list,
                       std::span<Collider*> buffer);
    bool Penetration(const Collider& a, Vec3 posA, Quat rotA, const Collider& b, Vec3 posB, Quat rotB,
                     Vec3& dir, float& distance);

    // Every collider and body brought up to date with its object.
    void SyncAll();
    // Only the colliders that move, and only when some object moved since the last time (each
    // query asks; most find nothing to do).
    void SyncMoving();

    void ApplyGravity(Vec3 g);
    static bool LayersCollide(int a, int b);

    size_t ColliderCount() const { return _colliders.size(); }
    size_t BodyCount() const { return _bodies.size(); }
    uint64_t StepCount() const { return _steps; }
    btDiscreteDynamicsWorld& Dynamics() { return *_dynamics; }

private:
    struct Pair {
        ColliderProxy* a;  // the trigger (the earlier one when both are)
        ColliderProxy* b;
        uint64_t ka, kb;
        bool operator<(const Pair& o) const { return ka != o.ka ? ka < o.ka : kb < o.kb; }
        bool SameAs(const Pair& o) const { return ka == o.ka && kb == o.kb; }
    };
    struct Event {
        Ref<Collider> a, b;
        int phase;  // 0 enter, 1 stay, 2 exit
    };
    struct LightHit {
        float t;
        Vec3 n;
        ColliderProxy* p;
        bool operator<(const LightHit& o) const { return t != o.t ? t < o.t : p->order < o.p->order; }
    };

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
    void UpdateTriggers(Runtime& rt);
    void Deliver(Runtime& rt, std::vector<Event>& events);
    bool Overlaps(const ColliderProxy& a, const ColliderProxy& b);
    bool ShapesTouch(const btCollisionShape* sa, const btCollisionObject* coa, const btTransform& ta,
                     const btCollisionShape* sb, const btCollisionObject* cob, const btTransform& tb,
                     Vec3* normalOnB, float* depth);
    bool Accepts(const ColliderProxy& p, uint32_t mask, bool triggers) const;
    void FillHit(const LightHit& h, Vec3 o, Vec3 d, RaycastHit& out) const;
    // A collider an overlap found, with its join order beside it for the sort.
    struct Found {
        uint64_t order;
        ColliderProxy* p;
        bool operator<(const Found& o) const { return order < o.order; }
    };
    int Output(std::vector<Found>& found, std::vector<Collider*>* list, std::span<Collider*> buffer);

    std::unique_ptr<btDefaultCollisionConfiguration> _config;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btDbvtBroadphase> _broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
    std::unique_ptr<btDiscreteDynamicsWorld> _dynamics;
    std::unique_ptr<btOverlapFilterCallback> _filter;

    std::vector<std::unique_ptr<ColliderProxy>> _colliders;
    std::vector<std::unique_ptr<BodyProxy>> _bodies;
    std::vector<ColliderProxy*> _triggers;
    std::vector<ColliderProxy*> _moving;
    QueryTree _tree;
    uint64_t _nextOrder = 1;
    uint64_t _steps = 0;
    uint64_t _syncedMoves = ~0ull;  // SceneObject::MoveCount() when the movers were last synced
    bool _silent = false;           // the scene is going: leaving volumes reports nothing

    std::vector<Pair> _pairs, _newPairs;
    std::vector<Event> _events;
    std::vector<LightHit> _hits;
    std::vector<Found> _found;
    PhysicsWorld* _previous = nullptr;
};

}  // namespace hp
