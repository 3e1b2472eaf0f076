/*
 * Keeps a Bullet dynamics world and a query tree in step with the scene's colliders and rigid
 * bodies. Each component gets a proxy: colliders under a body become children of its compound
 * shape, others stand in Bullet as static objects, and triggers stay in the tree alone. A fixed
 * step carries object poses into Bullet, simulates, writes the results back to the objects and
 * then updates the triggers. Version numbers on objects and proxies tell which side is behind,
 * while global stamps and counters tell remembered query answers when to expire.
 */
#include "host/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "host/HostAccess.h"
#include "host/physics/ShapeQueries.h"
#include "host/scene/Runtime.h"

namespace hp {
namespace {

// The user index of a Bullet object says which proxy type its user pointer holds. LayerOf casts by
// it, so the index and the pointer must be set together.
constexpr int kColliderTag = 1;
constexpr int kBodyTag = 2;

btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 Hp(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat Hp(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform Pose(Quat r, Vec3 p) { return btTransform(Bt(r), Bt(p)); }

// Unity-style drag (a share of velocity lost per second) as Bullet's per-second damping.
float Damping(float drag) {
    // Bullet multiplies velocity by (1 - damping)^dt, so the share kept in one step is raised to
    // 1/dt to cancel that power. For a step of 0.02 s and a drag of 1, keep is 0.98 and the
    // damping 1 - 0.98^50, about 0.64; Bullet's step then gives 0.98 again. The clamp on keep
    // holds a very large drag at a full stop instead of a negative base.
    const float dt = Runtime::kFixedDt;
    float keep = std::clamp(1.0f - drag * dt, 0.0f, 1.0f);
    return std::clamp(1.0f - std::pow(keep, 1.0f / dt), 0.0f, 1.0f);
}

int LayerOf(const btCollisionObject* co) {
    if (co->getUserIndex() == kColliderTag)
        return static_cast<const ColliderProxy*>(co->getUserPointer())->object->Layer();
    if (co->getUserIndex() == kBodyTag)
        return static_cast<const BodyProxy*>(co->getUserPointer())->object->Layer();
    // An object with neither tag counts as being on layer 0.
    return 0;
}

// Bullet's own group test, then the layers that must not meet.
struct LayerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        bool collides = (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                        (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
        if (!collides) return false;
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return PhysicsWorld::LayersCollide(LayerOf(a), LayerOf(b));
    }
};

float Volume(const ShapeFrame& f, Vec3 lo, Vec3 hi) {
    switch (f.kind) {
        case ColliderShape::Box:
            return 8.0f * f.half.x * f.half.y * f.half.z;
        case ColliderShape::Sphere:
            return 4.0f / 3.0f * kPi * f.radius * f.radius * f.radius;
        case ColliderShape::Capsule:
            return kPi * f.radius * f.radius * (2.0f * f.segHalf) +
                   4.0f / 3.0f * kPi * f.radius * f.radius * f.radius;
        case ColliderShape::Mesh: {
            Vec3 s = hi - lo;
            return s.x * s.y * s.z;
        }
    }
    return 0;
}

// The latest stamp given, and the latest given to a collider outside the moving colliders' tree
// (joining, or placed anew while it stayed put).
uint64_t g_lastStamp = 0;
uint64_t g_lastStillStamp = 0;
// Grows with every change a query could see (see ChangeCount).
uint64_t g_changes = 0;

// Worlds alive: the objects' move log serves one (with more, each looks at all its movers).
int g_worlds = 0;

// Marks a collider's placed shape as new, so that nothing remembered about the old one is used.
void Restamp(ColliderProxy& p) {
    // One counter serves every world and only grows, so no two placings share a stamp and a
    // remembered stamp can be compared for equality. A collider without a leaf counts as still,
    // which covers one that is just joining.
    p.stamp = ++g_lastStamp;
    ++g_changes;
    if (!p.leaf || !p.dynamicLeaf) g_lastStillStamp = p.stamp;
}

// Whether two placed shapes are the same bit for bit (a -0 is not a 0: what is made from it may
// differ).
bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool Same(Vec3 a, Vec3 b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }
bool Same(Quat a, Quat b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z) && Same(a.w, b.w); }
bool SamePlacing(const ShapeFrame& a, const ShapeFrame& b) {
    return a.kind == b.kind && Same(a.pos, b.pos) && Same(a.invRot, b.invRot) && Same(a.half, b.half) &&
           Same(a.rot, b.rot) && Same(a.radius, b.radius) && Same(a.segHalf, b.segHalf) && a.axis == b.axis &&
           Same(a.scale, b.scale) && a.mesh == b.mesh;
}

// The frame is about to be made from the collider's object and settings as they stand.
void NoteFrameInputs(ColliderProxy& p) {
    const SceneObject& o = *p.object;
    p.framePos = o.Position();
    p.frameRot = o.Rotation();
    p.frameScale = o.LossyScale();
    p.frameGeometry = p.collider->GeometryVersion();
}
bool FrameInputsHold(const ColliderProxy& p) {
    const SceneObject& o = *p.object;
    // The pose is compared by value because TransformVersion can grow when an object is set down
    // where it already was. GeometryVersion covers the collider's own settings.
    return p.frameGeometry == p.collider->GeometryVersion() && Same(o.Position(), p.framePos) &&
           Same(o.Rotation(), p.frameRot) && Same(o.LossyScale(), p.frameScale);
}

// For a mesh the middle of the bounds is taken, since the frame's position need not lie in the
// middle of its vertices. The bounds must therefore belong to the current frame.
Vec3 FrameCenter(const ColliderProxy& p) {
    return p.frame.kind == ColliderShape::Mesh ? (p.lo + p.hi) * 0.5f : p.frame.pos;
}

}  // namespace

uint64_t PhysicsWorld::LastChange() { return g_lastStamp; }

uint64_t PhysicsWorld::LastStillChange() { return g_lastStillStamp; }

uint64_t PhysicsWorld::ChangeCount() { return g_changes; }

// The pair cache keeps a plain pointer to the filter, which _filter owns. It is installed before
// Scan adds anything, so the first pairs are already tested against the layers.
PhysicsWorld::PhysicsWorld() {
    ++g_worlds;
    HostAccess::MoveLog().reserve(256);
    _filter = std::make_unique<LayerFilter>();
    _dynamics->getPairCache()->setOverlapFilterCallback(_filter.get());
    _dynamics->setGravity(Bt(Physics::Gravity()));
    // Bullet refreshes the bounds of awake objects only; a static collider is refreshed when it is
    // moved (RefreshPose) and sleeps, as Bullet's own static bodies do, so it is not redone per step.
    _dynamics->setForceUpdateAllAabbs(false);
    if (Runtime* rt = Runtime::Current()) Scan(*rt);
}

// Objects are taken out of Bullet and the tree before the proxies that own them are freed. The
// components' proxy pointers and the objects' mover lists are cleared as well, because the scene
// objects go on living and would otherwise point at freed proxies.
PhysicsWorld::~PhysicsWorld() {
    // Components outlive a world only in tests; they simply leave it.
    for (auto& b : _bodies) {
        if (b->inBullet) _dynamics->removeRigidBody(b->body.get());
        HostAccess::SetProxy(*b->rb, nullptr);
    }
    for (auto& p : _colliders) {
        if (p->inBullet) _dynamics->removeCollisionObject(&p->co);
        _tree.Remove(*p);
        HostAccess::SetProxy(*p->collider, nullptr);
        Forget(*p);
    }
    _bodies.clear();
    _colliders.clear();
    ++g_changes;
    --g_worlds;
}

// Undoes what Add and MakeMoving entered on the scene object: a still collider is taken off its
// count, a moving one is unlinked from its list. It goes by p.moving, so that flag must still be
// as it was when the proxy was entered.
void PhysicsWorld::Forget(ColliderProxy& p) {
    SceneObject& o = *p.object;
    if (!p.moving) {
        --HostAccess::StillColliders(o);
        return;
    }
    void*& movers = HostAccess::Movers(o);
    // Walks the links themselves rather than the proxies, so taking out the head and taking out a
    // later entry are the same assignment.
    for (auto** at = reinterpret_cast<ColliderProxy**>(&movers); *at; at = &(*at)->nextMover)
        if (*at == &p) {
            *at = p.nextMover;
            break;
        }
    p.nextMover = nullptr;
    // With its last mover gone the object leaves the move log too, so the log keeps no pointer to
    // an object that has nothing left to sync.
    if (!movers && HostAccess::InMoveLog(o)) {
        HostAccess::InMoveLog(o) = false;
        std::erase(HostAccess::MoveLog(), &o);
    }
}

PhysicsWorld* PhysicsWorld::Current() { return Runtime::CurrentSystem<PhysicsWorld>(); }

bool PhysicsWorld::LayersCollide(int a, int b) { return !Physics::GetIgnoreLayerCollision(a, b); }

void PhysicsWorld::ApplyGravity(Vec3 g) {
    _dynamics->setGravity(Bt(g));
    // Bullet keeps gravity per body, so the bodies that use it are given the new value one by one.
    // They are woken as well, because a sleeping body would stay where it is under the new pull.
    for (auto& b : _bodies)
        if (b->rb->UseGravity()) {
            b->body->setGravity(Bt(g));
            b->body->activate();
        }
}

// ---------------------------------------------------------------- scene

void PhysicsWorld::Scan(Runtime& rt) {
    // Components enabled before the world existed join now: bodies first, so their colliders
    // attach to them directly.
    std::vector<Rigidbody*> rbs;
    std::vector<Collider*> cs;
    rt.ForEachObject([&](SceneObject& o) {
        if (!o.ActiveInHierarchy()) return;
        o.GetComponents(rbs);
        o.GetComponents(cs);
    });
    // Components that already have a proxy are passed over, so a scan can be repeated: the
    // constructor does one and each scene load another.
    for (auto* rb : rbs)
        if (rb->IsActiveAndEnabled() && !rb->Proxy()) Add(*rb);
    for (auto* c : cs)
        if (c->IsActiveAndEnabled() && !c->Proxy()) Add(*c);
}

void PhysicsWorld::OnSceneLoaded(Runtime& rt) {
    // Trigger exits are reported again from here on. The tree is optimised after the scan, once
    // the scene's colliders have been inserted.
    _silent = false;
    Scan(rt);
    _tree.Optimize();
    ++g_changes;
}

// Until the next scene load, colliders that leave do so without reporting trigger exits.
void PhysicsWorld::OnSceneUnloading(Runtime&) { _silent = true; }

// ---------------------------------------------------------------- colliders

BodyProxy* PhysicsWorld::FindBody(SceneObject* obj) const {
    // The nearest body at or above the object wins. A Rigidbody without a proxy is not in the
    // world and is passed over, so the search goes on to its ancestors.
    for (SceneObject* o = obj; o; o = o->Parent())
        if (auto* rb = o->GetComponent<Rigidbody>())
            if (rb->Proxy()) return rb->Proxy();
    return nullptr;
}

namespace {

// What makes a primitive shape of one kind: its box half size, or radius and half length.
Vec3 SizeOf(const ShapeFrame& f) {
    return f.kind == ColliderShape::Box ? f.half : Vec3{f.radius, f.segHalf, 0};
}

}  // namespace

void PhysicsWorld::BuildShape(ColliderProxy& p) {
    // The old kind, axis and size are read before the frame is overwritten, as they label the
    // outgoing shape when it is put among the spares. Callers must have taken a collider standing
    // alone out of Bullet first or refresh its bounds afterwards, and must rebuild its body, whose
    // compound still points at the old shape or hull.
    const ColliderShape oldKind = p.frame.kind;
    const int oldAxis = p.frame.axis;
    const Vec3 oldSize = SizeOf(p.frame);
    NoteFrameInputs(p);
    p.frame = ShapeFrame::Of(*p.collider);
    p.madeScale = p.object->LossyScale();
    p.hull.reset();
    Restamp(p);
    if (p.frame.kind != ColliderShape::Mesh) {
        // The shape going is kept; one of the same kind and size kept before comes back.
        std::unique_ptr<btCollisionShape> old = std::move(p.shape);
        const Vec3 size = SizeOf(p.frame);
        // The match is taken out before the old shape is put in, so a change back to a kept size
        // swaps the two: the slot just emptied receives the old shape and nothing is dropped. A
        // capsule that alternates between two heights thus makes each shape once.
        for (auto& sp : p.spares)
            if (sp.shape && sp.kind == p.frame.kind && sp.axis == p.frame.axis && sp.size == size) {
                p.shape = std::move(sp.shape);
                break;
            }
        if (old && oldKind != ColliderShape::Mesh) {
            auto* slot = &p.spares[0];
            for (auto& sp : p.spares)
                if (!sp.shape) slot = &sp;
            if (slot->shape) {  // all taken: the oldest goes
                std::move(&p.spares[1], std::end(p.spares), &p.spares[0]);
                slot = &p.spares[std::size(p.spares) - 1];
            }
            *slot = {oldKind, oldAxis, oldSize, std::move(old)};
        }
        if (p.shape) {
            p.co.setCollisionShape(p.shape.get());
            return;
        }
    } else {
        p.shape.reset();
    }
    switch (p.frame.kind) {
        case ColliderShape::Box: {
            // Half sizes and radii are held to at least 0.001, so a collider scaled flat still
            // gives Bullet a shape with some thickness. The frame keeps the true size.
            Vec3 h{std::max(p.frame.half.x, 1e-3f), std::max(p.frame.half.y, 1e-3f),
                   std::max(p.frame.half.z, 1e-3f)};
            p.shape = std::make_unique<btBoxShape>(Bt(h));
            break;
        }
        case ColliderShape::Sphere:
            p.shape = std::make_unique<btSphereShape>(std::max(p.frame.radius, 1e-3f));
            break;
        case ColliderShape::Capsule: {
            float r = std::max(p.frame.radius, 1e-3f), h = 2.0f * p.frame.segHalf;
            if (p.frame.axis == 0)
                p.shape = std::make_unique<btCapsuleShapeX>(r, h);
            else if (p.frame.axis == 2)
                p.shape = std::make_unique<btCapsuleShapeZ>(r, h);
            else
                p.shape = std::make_unique<btCapsuleShape>(r, h);
            break;
        }
        case ColliderShape::Mesh: {
            auto& mc = static_cast<MeshCollider&>(*p.collider);
            // The proxy holds on to the mesh data because both the frame and the scaled shape
            // point into it. Without data or a tree of triangles no shape is made, and the
            // collider stays out of Bullet and the compound.
            p.mesh = MeshShapeData::For(mc);
            p.frame.mesh = p.mesh.get();
            if (p.mesh && p.mesh->bvh) {
                if (mc.Convex()) {
                    auto hull = std::make_unique<btConvexHullShape>();
                    // The scale is baked into the hull's points, which is one reason a change of
                    // scale needs a new shape. The bounds are left alone per point and worked out
                    // once at the end.
                    for (Vec3 v : p.mesh->mesh.vertices)
                        hull->addPoint(Bt(Vec3::Scale(v, p.frame.scale)), false);
                    hull->recalcLocalAabb();
                    p.shape = std::move(hull);
                } else {
                    p.shape = std::make_unique<btScaledBvhTriangleMeshShape>(
                        const_cast<btBvhTriangleMeshShape*>(p.mesh->bvh.get()), Bt(p.frame.scale));
                }
            }
            break;
        }
    }
    if (p.shape) p.co.setCollisionShape(p.shape.get());
}

// Brings frame, bounds, tree leaf and stamp up to the object's current pose, rebuilding the shape
// when the scale changed. Bullet's own bounds are only marked stale here; FlushBounds redoes them
// before the step, so several moves between steps cost one update.
void PhysicsWorld::RefreshPose(ColliderProxy& p) {
    bool rebuilt = false;
    if (!(p.object->LossyScale() == p.madeScale)) {
        rebuilt = true;
        // A new scale means new shapes; the body's compound holds the old ones.
        bool wasInBullet = p.inBullet;
        if (wasInBullet) _dynamics->removeCollisionObject(&p.co);
        p.inBullet = false;
        BuildShape(p);
        if (wasInBullet && p.shape) {
            p.co.setWorldTransform(Pose(p.frame.rot, p.frame.pos));
            _dynamics->addCollisionObject(&p.co, btBroadphaseProxy::StaticFilter,
                                          btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            p.inBullet = true;
        }
        if (p.body) RebuildBody(*p.body);
    }
    // Placed again where it was (a character standing still is set down twice a step): its
    // bounds, pose and leaf hold as they are, and a new stamp would only make every memo of
    // what it meets look again. A static leaf still goes to the moving tree below. The frame
    // need not even be made while nothing it is made from changed.
    const bool mayKeep = !rebuilt && (!p.leaf || p.dynamicLeaf);
    if (mayKeep && FrameInputsHold(p)) {
        p.version = p.object->TransformVersion();
        return;
    }
    // ShapeFrame::Of is followed by putting back the mesh pointer, as BuildShape does after its
    // own call. It has to be in place before SamePlacing, which compares it too.
    const MeshShapeData* mesh = p.frame.mesh;
    NoteFrameInputs(p);
    ShapeFrame frame = ShapeFrame::Of(*p.collider);
    frame.mesh = mesh;
    if (mayKeep && SamePlacing(frame, p.frame)) {
        p.version = p.object->TransformVersion();
        return;
    }
    p.frame = frame;
    ShapeQueries::Bounds(p.frame, p.lo, p.hi);
    p.co.setWorldTransform(Pose(p.frame.rot, p.frame.pos));
    p.version = p.object->TransformVersion();
    Restamp(p);
    _tree.Update(p);
    if (p.inBullet && !p.bulletBoundsStale) {
        p.bulletBoundsStale = true;
        _staleBounds.push_back(&p);
    }
}

void PhysicsWorld::FlushBounds() {
    for (ColliderProxy* p : _staleBounds) {
        p->bulletBoundsStale = false;
        // A collider that joined a body after it was listed is no longer in Bullet as an object of
        // its own, so it has no bounds there to update.
        if (p->inBullet) _dynamics->updateSingleAabb(&p->co);
    }
    _staleBounds.clear();
}

// Enters the collider among those looked at on each sync: in the world's _moving list, and at the
// head of its object's own list through nextMover. The change goes one way, so a collider that has
// moved once stays a mover until it is removed. The tree is left to the caller.
void PhysicsWorld::MakeMoving(ColliderProxy& p) {
    if (p.moving) return;
    p.moving = true;
    SceneObject& o = *p.object;
    --HostAccess::StillColliders(o);
    void*& movers = HostAccess::Movers(o);
    p.nextMover = static_cast<ColliderProxy*>(movers);
    movers = &p;
    // Moved while it was static and not synced since: the next query's sync must see it.
    if (o.TransformVersion() != p.version && !HostAccess::InMoveLog(o)) {
        HostAccess::InMoveLog(o) = true;
        HostAccess::MoveLog().push_back(&o);
    }
    p.movingIndex = _moving.size();
    _moving.push_back(&p);
}

void PhysicsWorld::MakeStatic(ColliderProxy& p) {
    // Triggers take no part in the simulation and live in the query tree alone. A collider already
    // in Bullet is left as it is, since adding it twice is an error there.
    if (p.trigger || !p.shape || p.inBullet) return;
    p.co.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    p.co.setWorldTransform(Pose(p.frame.rot, p.frame.pos));
    // The mask leaves out the static group, so two static colliders never form a pair.
    _dynamics->addCollisionObject(&p.co, btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    p.inBullet = true;
}

void PhysicsWorld::Add(Collider& c) {
    if (c.Proxy() || !c.Object()) return;
    auto owned = std::make_unique<ColliderProxy>();
    ColliderProxy& p = *owned;
    p.collider = &c;
    p.life = c.Life();
    p.object = c.Object();
    p.trigger = c.IsTrigger();
    // The order only grows and is not reused, so a collider that leaves and joins again sorts
    // after those that stayed.
    p.order = _nextOrder++;
    p.co.setUserPointer(&p);
    p.co.setUserIndex(kColliderTag);
    p.co.setActivationState(ISLAND_SLEEPING);  // static in Bullet: see the constructor
    BuildShape(p);
    ShapeQueries::Bounds(p.frame, p.lo, p.hi);
    p.co.setWorldTransform(Pose(p.frame.rot, p.frame.pos));
    p.version = p.object->TransformVersion();
    p.index = _colliders.size();
    _colliders.push_back(std::move(owned));
    HostAccess::SetProxy(c, &p);
    // It counts as still at first even when a body is waiting, because MakeMoving, reached through
    // Attach, takes one off this count.
    ++HostAccess::StillColliders(*p.object);
    if (p.trigger) _triggers.Watch(p);
    BodyProxy* body = FindBody(p.object);
    // The body is looked up before the insert so that the leaf goes straight into the right tree.
    // Otherwise Join would have to move it at once.
    if (p.shape) _tree.Insert(p, body != nullptr);
    if (body)
        Attach(p, *body);
    else
        MakeStatic(p);
}

// For a single collider. Join leaves the compound as it was, so the rebuild must follow; Add for a
// body joins its colliders first and rebuilds once.
void PhysicsWorld::Attach(ColliderProxy& p, BodyProxy& b) {
    if (p.body == &b) return;
    Join(p, b);
    RebuildBody(b);
}

void PhysicsWorld::Join(ColliderProxy& p, BodyProxy& b) {
    // Leaving the old body rebuilds that one without this collider. A standalone static object is
    // taken out as well, or the collider would be in Bullet twice and collide with its own body.
    if (p.body) Detach(p);
    if (p.inBullet) {
        _dynamics->removeCollisionObject(&p.co);
        p.inBullet = false;
    }
    p.body = &b;
    p.rb = b.rb;
    p.rbLife = b.rb ? b.rb->Life() : nullptr;
    b.colliders.push_back(&p);
    ++g_changes;
    MakeMoving(p);
    if (p.leaf && !p.dynamicLeaf) _tree.Insert(p, true);
}

// Takes the collider off the body's list before the rebuild, so compound, mass centre and inertia
// are made without it. It is not put back as a static object here; that is up to the caller.
void PhysicsWorld::Detach(ColliderProxy& p) {
    BodyProxy* b = p.body;
    if (!b) return;
    p.body = nullptr;
    p.rb = nullptr;
    p.rbLife = nullptr;
    p.childIndex = -1;
    ++g_changes;
    std::erase(b->colliders, &p);
    RebuildBody(*b);
}

void PhysicsWorld::Remove(Collider& c) {
    ColliderProxy* p = c.Proxy();
    if (!p) return;
    // _staleBounds holds plain pointers, so the entry must go before the proxy is freed.
    if (p->bulletBoundsStale) std::erase(_staleBounds, p);
    std::vector<TriggerTracker::Event> exits;
    // Exits are collected while the proxy is still whole but delivered at the very end, when the
    // world's lists are consistent again and the collider is gone from them.
    _triggers.Leave(*p, !_silent, exits);
    _tree.Remove(*p);
    ++g_changes;
    if (p->inBullet) _dynamics->removeCollisionObject(&p->co);
    p->inBullet = false;
    if (p->body) Detach(*p);
    if (p->trigger) _triggers.Unwatch(*p);
    Forget(*p);
    if (p->moving) {
        // The last mover takes the free place and learns its new index, which avoids shifting the
        // list. _colliders below does the same. For the last entry itself this is a harmless
        // self-assignment.
        size_t i = p->movingIndex;
        _moving[i] = _moving.back();
        _moving[i]->movingIndex = i;
        _moving.pop_back();
    }
    size_t i = p->index;
    HostAccess::SetProxy(c, nullptr);
    std::swap(_colliders[i], _colliders.back());
    _colliders[i]->index = i;
    _colliders.pop_back();
    if (!exits.empty())
        if (Runtime* rt = Runtime::Current()) TriggerTracker::Deliver(*rt, exits);
}

void PhysicsWorld::GeometryChanged(Collider& c) {
    ColliderProxy* p = c.Proxy();
    if (!p) return;
    // A primitive that stays a primitive of its kind (a character's capsule as it crouches) keeps
    // its place in both worlds: only its shape and bounds change.
    const ColliderShape kind = ShapeFrame::Of(c).kind;
    if (p->shape && p->leaf && kind == p->frame.kind && kind != ColliderShape::Mesh &&
        !(p->inBullet && p->co.getBroadphaseHandle() == nullptr)) {
        // Read before BuildShape, which moves the old shape away. Should the type differ after
        // all, the full path below takes the collider out of Bullet and the tree and enters it
        // again.
        const int type = p->shape->getShapeType();
        BuildShape(*p);
        if (p->shape && p->shape->getShapeType() == type) {
            ShapeQueries::Bounds(p->frame, p->lo, p->hi);
            p->co.setWorldTransform(Pose(p->frame.rot, p->frame.pos));
            p->version = p->object->TransformVersion();
            _tree.Update(*p);
            if (p->inBullet) {
                // Contacts made for the old shape go; the pairs stay.
                _dynamics->getPairCache()->cleanProxyFromPairs(p->co.getBroadphaseHandle(),
                                                               _dispatcher.get());
                _dynamics->updateSingleAabb(&p->co);
            }
            if (p->body) RebuildBody(*p->body);
            return;
        }
    }
    bool wasInBullet = p->inBullet;
    if (wasInBullet) _dynamics->removeCollisionObject(&p->co);
    p->inBullet = false;
    // Removing the leaf loses which tree it was in, so that is noted first. A collider that had no
    // shape, and so no leaf, goes by whether it is a mover.
    bool dynamicLeaf = p->leaf ? p->dynamicLeaf : p->moving;
    BuildShape(*p);
    ShapeQueries::Bounds(p->frame, p->lo, p->hi);
    p->co.setWorldTransform(Pose(p->frame.rot, p->frame.pos));
    p->version = p->object->TransformVersion();
    _tree.Remove(*p);
    if (p->shape) _tree.Insert(*p, dynamicLeaf);
    if (p->body)
        RebuildBody(*p->body);
    else if (wasInBullet)
        MakeStatic(*p);
}

void PhysicsWorld::TriggerChanged(Collider& c) {
    if (!c.Proxy()) return;
    // The proxy is made anew because triggers and solid colliders are entered in different places.
    // The collider gets a new join order, and a trigger's pending exits are delivered on the way.
    Remove(c);
    if (c.IsActiveAndEnabled()) Add(c);
}

// ---------------------------------------------------------------- bodies

void PhysicsWorld::Add(Rigidbody& rb) {
    if (rb.Proxy() || !rb.Object()) return;
    auto owned = std::make_unique<BodyProxy>();
    BodyProxy& b = *owned;
    b.rb = &rb;
    b.object = rb.Object();
    b.compound = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo ci(rb.Mass(), nullptr, b.compound.get());
    b.body = std::make_unique<btRigidBody>(ci);
    b.body->setUserPointer(&b);
    b.body->setUserIndex(kBodyTag);
    Vec3 v = rb.Velocity(), w = rb.AngularVelocity();  // kept by the component while outside
    b.index = _bodies.size();
    _bodies.push_back(std::move(owned));
    HostAccess::SetProxy(rb, &b);
    // Colliders below this body, down to the next body, move with it.
    std::vector<Collider*> cs;
    // Stops at a lower object whose own body is in the world, since the colliders there belong to
    // that body. One list serves the whole recursion, because each level is done with it before it
    // goes down.
    auto gather = [&](auto&& self, SceneObject& o) -> void {
        if (&o != b.object)
            if (auto* other = o.GetComponent<Rigidbody>(); other && other->Proxy()) return;
        cs.clear();
        o.GetComponents(cs);
        for (auto* c : cs)
            if (c->Proxy()) Join(*c->Proxy(), b);
        for (auto* ch : o.Children())
            if (ch->ActiveInHierarchy()) self(self, *ch);
    };
    gather(gather, *b.object);
    RebuildBody(b);
    // RebuildBody carries over the velocity of the Bullet body, which is still zero for a new one,
    // so the component's velocities go in after it. A kinematic body keeps the zero.
    if (!rb.IsKinematic()) {
        b.body->setLinearVelocity(Bt(v));
        b.body->setAngularVelocity(Bt(w));
    }
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    BodyProxy* b = rb.Proxy();
    if (!b) return;
    if (b->inBullet) _dynamics->removeRigidBody(b->body.get());
    b->inBullet = false;
    // The proxy pointer is cleared first, so that FindBody below walks past this body to one
    // further up. The colliders' body pointers are cleared by hand for a like reason: Join would
    // otherwise detach them from, and rebuild, the body that is leaving.
    HostAccess::SetProxy(rb, nullptr);
    std::vector<ColliderProxy*> cs = b->colliders;
    b->colliders.clear();
    ++g_changes;
    for (auto* p : cs) {
        p->body = nullptr;
        p->rb = nullptr;
        p->rbLife = nullptr;
        p->childIndex = -1;
        if (BodyProxy* nb = FindBody(p->object))
            Attach(*p, *nb);
        else
            MakeStatic(*p);
    }
    size_t i = b->index;
    std::swap(_bodies[i], _bodies.back());
    _bodies[i]->index = i;
    _bodies.pop_back();
}

void PhysicsWorld::SettingsChanged(Rigidbody& rb) {
    if (BodyProxy* b = rb.Proxy()) RebuildBody(*b);
}

void PhysicsWorld::RebuildBody(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    btVector3 v = body.getLinearVelocity(), w = body.getAngularVelocity();
    const bool wasSleeping = b.inBullet && body.getActivationState() == ISLAND_SLEEPING;
    // Bullet chooses the collision group when a body is added, by whether it is static or
    // kinematic then. The body is taken out for the changes and added again so that the choice is
    // made anew.
    if (b.inBullet) _dynamics->removeRigidBody(&body);
    b.inBullet = false;

    const Vec3 objPos = b.object->Position();
    const Quat objRot = b.object->Rotation();
    // Centre of mass: the one set, or the middle of the solid colliders weighted by volume.
    if (rb.HasCustomCenterOfMass()) {
        b.com = rb.CenterOfMass();
    } else {
        // Volumes are the weights: a box of half size 1 at x = 0 weighs 8 and one of half size 0.5
        // at x = 9 weighs 1, so the centre is at 9 / 9 = 1. The tiny lower bound keeps flat
        // colliders from giving a total of zero.
        Vec3 sum{};
        float total = 0;
        for (auto* p : b.colliders) {
            if (p->trigger || !p->shape) continue;
            float vol = std::max(Volume(p->frame, p->lo, p->hi), 1e-9f);
            sum += FrameCenter(*p) * vol;
            total += vol;
        }
        b.com = total > 0 ? objRot.Inverse() * (sum / total - objPos) : Vec3{};
    }
    // Bullet puts a body's origin at its centre of mass, so the pose is shifted by com in the
    // object's rotation. WriteBack takes the shift off again: an object at x = 5 with com at 1 has
    // its body at 6 and gets 5 back.
    const btTransform bodyPose = Pose(objRot, objPos + objRot * b.com);
    const btTransform toBody = bodyPose.inverse();

    while (b.compound->getNumChildShapes() > 0)
        b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    const bool dynamic = !rb.IsKinematic();
    for (auto* p : b.colliders) {
        // Stays -1 for a trigger or a collider without a shape, and SyncBodies takes that as
        // having no child to move.
        p->childIndex = -1;
        if (p->trigger || !p->shape) continue;
        btCollisionShape* s = p->shape.get();
        if (dynamic && p->frame.kind == ColliderShape::Mesh && !p->shape->isConvex()) {
            // Bullet cannot simulate a moving concave mesh: its hull stands in.
            if (!p->hull && p->mesh) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (Vec3 vv : p->mesh->mesh.vertices)
                    hull->addPoint(Bt(Vec3::Scale(vv, p->frame.scale)), false);
                hull->recalcLocalAabb();
                p->hull = std::move(hull);
            }
            s = p->hull.get();
        }
        if (!s) continue;
        p->childIndex = b.compound->getNumChildShapes();
        b.compound->addChildShape(toBody * Pose(p->frame.rot, p->frame.pos), s);
    }
    b.compound->recalculateLocalAabb();
    body.setCollisionShape(b.compound.get());

    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (dynamic) {
        float mass = std::max(rb.Mass(), 1e-6f);
        btVector3 inertia(0, 0, 0);
        if (b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(mass, inertia);
        // Bullet reads a zero inertia as one that cannot be turned. A body without shapes gets 0.4
        // times its mass instead, the inertia of a solid sphere of radius 1.
        if (inertia.isZero()) inertia.setValue(mass * 0.4f, mass * 0.4f, mass * 0.4f);
        // The flags go in before the mass: setMassProps sets or clears the static flag by the
        // mass, and the flags read above can still carry it from a time as a kinematic body.
        body.setCollisionFlags(flags);
        body.setMassProps(mass, inertia);
        // setActivationState will not leave DISABLE_DEACTIVATION, which a kinematic body is given
        // below, so a body turned dynamic has to be forced out of it to be able to sleep again.
        if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
    } else {
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(0, btVector3(0, 0, 0));
        body.forceActivationState(DISABLE_DEACTIVATION);
    }
    body.updateInertiaTensor();
    body.setDamping(Damping(rb.Drag()), Damping(rb.AngularDrag()));
    uint32_t c = rb.Constraints();
    body.setLinearFactor(btVector3((c & RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                   (c & RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                   (c & RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
    body.setAngularFactor(btVector3((c & RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                    (c & RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                    (c & RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
    body.setWorldTransform(bodyPose);
    body.setInterpolationWorldTransform(bodyPose);
    b.version = b.object->TransformVersion();

    // Fast small bodies get swept tests so they do not pass through thin walls.
    btVector3 lo, hi;
    // The swept test starts once a step moves the body by more than half its thinnest extent. With
    // an extent of 0.2 that is 0.1 per step, tested with a sphere of radius 0.04. A threshold of 0
    // turns it off.
    b.compound->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 size = hi - lo;
    float smallest = std::min({size.x(), size.y(), size.z()});
    if (dynamic && b.compound->getNumChildShapes() > 0 && smallest > 0) {
        body.setCcdMotionThreshold(smallest * 0.5f);
        body.setCcdSweptSphereRadius(smallest * 0.2f);
    } else {
        body.setCcdMotionThreshold(0);
    }

    _dynamics->addRigidBody(&body);
    b.inBullet = true;
    // Set after addRigidBody, which hands the world's gravity to a dynamic body whose flag does
    // not yet forbid it.
    if (rb.UseGravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(_dynamics->getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    // The rebuild must not show in the motion: a dynamic body gets its velocities back, and one
    // that slept goes on sleeping, while others are woken to react to the change.
    if (dynamic) {
        body.setLinearVelocity(v);
        body.setAngularVelocity(w);
        if (wasSleeping)
            body.setActivationState(ISLAND_SLEEPING);
        else
            body.activate(true);
    } else {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
    }
}

// ---------------------------------------------------------------- stepping

void PhysicsWorld::SyncBodies() {
    // Carries poses from objects to bodies for those whose object moved or that have a
    // MovePosition or MoveRotation waiting. A request for only one of the two takes the other from
    // the object. The requests stay set, as WriteBack still needs them.
    for (auto& bp : _bodies) {
        BodyProxy& b = *bp;
        btRigidBody& body = *b.body;
        const bool moved = b.object->TransformVersion() != b.version;
        if (!moved && !b.hasMovePos && !b.hasMoveRot) continue;
        Vec3 pos = b.object->Position();
        Quat rot = b.object->Rotation();
        // For a requested kinematic move the interpolation pose stays at the old place. Bullet
        // derives the body's velocity from the difference between the two poses, and that velocity
        // is what pushes other bodies.
        const bool kinematicMove = b.rb->IsKinematic() && (b.hasMovePos || b.hasMoveRot);
        if (b.hasMovePos) pos = b.movePos;
        if (b.hasMoveRot) rot = b.moveRot.Normalized();
        btTransform t = Pose(rot, pos + rot * b.com);
        body.setWorldTransform(t);
        if (!kinematicMove) {
            // A teleport: no velocity from the jump.
            body.setInterpolationWorldTransform(t);
            if (!b.rb->IsKinematic()) {
                // A pose set by a MovePosition on a dynamic body shows at once.
                if (b.hasMovePos || b.hasMoveRot) b.object->SetPositionAndRotation(pos, rot);
                body.activate(true);
            }
        }
        // Read after the object may have been written above, so that the write is not taken for
        // another move.
        b.version = b.object->TransformVersion();
    }
    // Child colliders may have moved against their body, and static ones may have been moved.
    // While no object with a static collider moved, only moving colliders can have: those are
    // looked at, and synced in the same order.
    _dirty.clear();
    if (HostAccess::StillMoveCount() != _syncedStill) {
        _syncedStill = HostAccess::StillMoveCount();
        for (auto& pp : _colliders)
            if (pp->object->TransformVersion() != pp->version) _dirty.push_back(pp.get());
    } else {
        for (ColliderProxy* p : _moving)
            if (p->object->TransformVersion() != p->version) _dirty.push_back(p);
        std::sort(_dirty.begin(), _dirty.end(),
                  [](const ColliderProxy* a, const ColliderProxy* b) { return a->index < b->index; });
    }
    for (ColliderProxy* pp : _dirty) {
        ColliderProxy& p = *pp;
        RefreshPose(p);
        if (p.body) {
            if (p.childIndex >= 0) {
                BodyProxy& b = *p.body;
                // The child's pose relative to its body. A collider merely carried along keeps it,
                // so the compound is touched only where it differs: the origin beyond a small
                // tolerance, the rotation at all.
                btTransform local = b.body->getWorldTransform().inverse() * Pose(p.frame.rot, p.frame.pos);
                const btTransform& cur = b.compound->getChildTransform(p.childIndex);
                if (!(local.getOrigin() - cur.getOrigin()).fuzzyZero() ||
                    !(local.getBasis() == cur.getBasis()))
                    b.compound->updateChildTransform(p.childIndex, local, true);
            }
        } else {
            // A collider without a body that has moved once is watched from now on.
            MakeMoving(p);
        }
    }
}

void PhysicsWorld::WriteBack() {
    for (auto& bp : _bodies) {
        BodyProxy& b = *bp;
        const bool kinematic = b.rb->IsKinematic();
        if (kinematic) {
            if (!b.hasMovePos && !b.hasMoveRot) continue;
            // The kinematic target is reached at the end of the step.
            Vec3 pos = b.hasMovePos ? b.movePos : b.object->Position();
            Quat rot = b.hasMoveRot ? b.moveRot.Normalized() : b.object->Rotation();
            b.hasMovePos = b.hasMoveRot = false;
            b.object->SetPositionAndRotation(pos, rot);
        } else {
            b.hasMovePos = b.hasMoveRot = false;
            // Sleeping bodies have not moved, so their objects are left alone. The requests are
            // cleared first, because a dynamic body's were used up by SyncBodies.
            if (!b.body->isActive()) continue;
            const btTransform& t = b.body->getWorldTransform();
            Quat rot = Hp(t.getRotation());
            Vec3 pos = Hp(t.getOrigin()) - rot * b.com;
            if (pos == b.object->Position() && rot == b.object->Rotation()) continue;
            b.object->SetPositionAndRotation(pos, rot);
        }
        // Without this the next SyncBodies would take the world's own write for a teleport and
        // reset the body. The colliders follow at once, so the trigger update after the step sees
        // the new poses.
        b.version = b.object->TransformVersion();
        for (auto* p : b.colliders) RefreshPose(*p);
    }
}

// The order matters: poses and bounds must reach Bullet before it steps, and the results must be
// on the objects before the triggers are looked at.
void PhysicsWorld::FixedStep(Runtime& rt, float dt) {
    _tree.Maintain();
    ++g_changes;  // (the tree may have been rebuilt)
    SyncBodies();
    FlushBounds();
    // With no substeps allowed Bullet takes one step of exactly dt and keeps no remainder of its
    // own.
    _dynamics->stepSimulation(dt, 0, dt);
    WriteBack();
    ++_steps;
    _triggers.Update(rt);
}

// Looks at every collider, still ones too, and turns a moved one without a body into a mover.
// SyncChanged is the cheaper form, which looks at movers alone.
void PhysicsWorld::SyncAll() {
    for (auto& pp : _colliders) {
        ColliderProxy& p = *pp;
        if (p.object->TransformVersion() == p.version) continue;
        RefreshPose(p);
        if (!p.body) MakeMoving(p);
    }
}

void PhysicsWorld::SyncChanged() {
    if (SceneObject::LayerChangeCount() != _syncedLayers) {
        _syncedLayers = SceneObject::LayerChangeCount();
        _tree.RefreshTags();
        ++g_changes;
    }
    if (SceneObject::MoveCount() == _syncedMoves) return;
    _syncedMoves = SceneObject::MoveCount();
    // The move log is shared by all worlds and emptied by the one that reads it, so with several
    // alive each must compare the versions of its own movers.
    if (g_worlds != 1) {
        for (size_t i = 0; i < _moving.size(); ++i) {
            ColliderProxy& p = *_moving[i];
            if (p.object->TransformVersion() != p.version) RefreshPose(p);
        }
        return;
    }
    // The objects with moving colliders that moved since the last look: their colliders are
    // synced in the movers' order, as a walk over every mover would.
    _dirty.clear();
    std::vector<SceneObject*>& moved = HostAccess::MoveLog();
    for (SceneObject* o : moved) {
        // Cleared before the colliders are synced, so that a later move can enter the object in
        // the log again.
        HostAccess::InMoveLog(*o) = false;
        for (auto* p = static_cast<ColliderProxy*>(HostAccess::Movers(*o)); p; p = p->nextMover)
            if (p->object->TransformVersion() != p->version) _dirty.push_back(p);
    }
    moved.clear();
    std::sort(_dirty.begin(), _dirty.end(),
              [](const ColliderProxy* a, const ColliderProxy* b) { return a->movingIndex < b->movingIndex; });
    for (ColliderProxy* p : _dirty) RefreshPose(*p);
}

}  // namespace hp
