/*
 * Ties a collider to the current physics world and answers geometric questions about that one
 * collider. Enabling adds it to the world, disabling or destroying takes it out, and setters pass
 * a change on only while it has a proxy. The shape queries place the shape from the object's
 * present transform and hand the frame to ShapeQueries, so they need an object but no proxy.
 */
#include <memory>

#include "host/physics/MeshShapeData.h"
#include "host/physics/PhysicsWorld.h"
#include "host/physics/ShapeQueries.h"
#include "platform/Physics.h"

namespace hp {
namespace {

// The collider's shape where its object stands now (a proxy may lag a moved static collider).
struct PlacedShape {
    ShapeFrame frame;
    std::shared_ptr<const MeshShapeData> mesh;
    explicit PlacedShape(const Collider& c) : frame(ShapeFrame::Of(c)) {
        if (c.Shape() != ColliderShape::Mesh) return;
        // Without a proxy the mesh is looked up here, and a collider with its own triangles then
        // has its BVH built again on each call.
        mesh = c.Proxy() ? c.Proxy()->mesh : MeshShapeData::For(static_cast<const MeshCollider&>(c));
        // The frame holds a bare pointer, so the shared mesh beside it must live as long as the
        // frame is used.
        frame.mesh = mesh.get();
    }
};

}  // namespace

Collider::~Collider() {
    if (_proxy)
        if (auto* w = PhysicsWorld::Current()) w->Remove(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (_isTrigger == trigger) return;
    _isTrigger = trigger;
    if (_proxy)
        if (auto* w = PhysicsWorld::Current()) w->TriggerChanged(*this);
}

void Collider::GeometryChanged() {
    ++_geometryVersion;
    if (_proxy)
        if (auto* w = PhysicsWorld::Current()) w->GeometryChanged(*this);
}

Rigidbody* Collider::AttachedRigidbody() const {
    // With a proxy the world's record decides, and a static collider has no body; the hierarchy is
    // searched only without one.
    if (_proxy) return _proxy->body ? _proxy->body->rb : nullptr;
    return Object() ? Object()->GetComponentInParent<Rigidbody>() : nullptr;
}

Bounds Collider::GetBounds() const {
    if (!Object()) return {};
    // The world made the same bounds from the same shape when it last placed this collider; a
    // shape change is placed at once, a move only by the next sync (then the versions differ).
    if (_proxy && _proxy->version == Object()->TransformVersion())
        return Bounds::FromMinMax(_proxy->lo, _proxy->hi);
    PlacedShape s(*this);
    Vec3 lo, hi;
    ShapeQueries::Bounds(s.frame, lo, hi);
    return Bounds::FromMinMax(lo, hi);
}

Vec3 Collider::ClosestPoint(Vec3 point) const {
    if (!Object()) return point;
    PlacedShape s(*this);
    return ShapeQueries::ClosestPoint(s.frame, point);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    Vec3 d = ray.direction.Normalized();
    // The negated compare turns away a NaN distance as well as zero and negative ones.
    if (!Object() || d == Vec3{} || !(maxDistance > 0)) return false;
    PlacedShape s(*this);
    float t;
    Vec3 n;
    if (!ShapeQueries::Ray(s.frame, ray.origin, d, maxDistance, t, n)) return false;
    // d has unit length, so t is a world distance: a direction of (0, 0, 2) and t = 5 give origin
    // + (0, 0, 5).
    hit.point = ray.origin + d * t;
    hit.normal = n;
    hit.distance = t;
    hit.collider = const_cast<Collider*>(this);
    hit.rigidbody = AttachedRigidbody();
    hit.isTrigger = _isTrigger;
    return true;
}

void Collider::GetTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
    if (!Object()) return;
    PlacedShape s(*this);
    ShapeQueries::Triangles(s.frame, vertices, indices);
}

void Collider::OnEnable() {
    if (auto* w = PhysicsWorld::Current()) w->Add(*this);
}

void Collider::OnDisable() {
    if (auto* w = PhysicsWorld::Current()) w->Remove(*this);
}

void Collider::OnDestroy() {
    if (auto* w = PhysicsWorld::Current()) w->Remove(*this);
}

HP_REGISTER(Collider, "Collider") { t.Property("isTrigger", &Collider::SetTrigger); }

}  // namespace hp
