#pragma once
// Physics as the scripts see it: named layers and masks, colliders and trigger volumes, rigid
// bodies, and scene queries (rays, sweeps and overlaps). The host steps the world on the fixed
// physics step of the frame.
//
// Trigger volumes: a collider with its trigger flag reports enter, stay (every physics step
// after the enter) and exit for every other collider it overlaps, to the scripts of both
// colliders' objects and of their rigid bodies' objects. A pair reports only when at least one
// side moves: it has a rigid body (kinematic or not), or its object has been moved since the
// collider joined the world. Two colliders that never move (level geometry) never report.
// Disabling, deactivating or destroying either side inside a volume reports the exit at once.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Ray.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class Rigidbody;
struct RaycastHit;
struct ColliderProxy;  // the host's record of a collider in the world
struct BodyProxy;      // the host's record of a rigid body in the world

// ---------------------------------------------------------------- layers

// Layers 0..31 by name. Built in: "Default" 0, "TransparentFX" 1, "Ignore Raycast" 2, "Water" 4,
// "UI" 5, and the game's "Shootable" 8 (the only layer the vehicle gun hits), "Player" 9,
// "Enemy" 10, "Vehicle" 11.
struct Layers {
    static constexpr int Default = 0;
    static constexpr int TransparentFX = 1;
    static constexpr int IgnoreRaycast = 2;
    static constexpr int Water = 4;
    static constexpr int UI = 5;
    static constexpr int Shootable = 8;
    static constexpr int Player = 9;
    static constexpr int Enemy = 10;
    static constexpr int Vehicle = 11;

    // -1 when no layer has the name.
    static int NameToLayer(std::string_view name);
    // Empty for an unnamed or out-of-range layer.
    static std::string_view LayerToName(int layer);
    // Names a free layer for the game's own use; false when it is out of range, already named,
    // or the name is taken.
    static bool Define(int layer, std::string_view name);
};

// A set of layers, one bit per layer.
struct LayerMask {
    uint32_t value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(uint32_t bits) : value(bits) {}
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < 32 && ((value >> layer) & 1u) != 0;
    }
    constexpr bool operator==(const LayerMask&) const = default;
    constexpr LayerMask operator|(LayerMask o) const { return LayerMask(value | o.value); }
    constexpr LayerMask operator&(LayerMask o) const { return LayerMask(value & o.value); }
    constexpr LayerMask operator~() const { return LayerMask(~value); }

    static int NameToLayer(std::string_view name) { return Layers::NameToLayer(name); }
    static std::string_view LayerToName(int layer) { return Layers::LayerToName(layer); }
    // The mask of the named layers; unknown names add nothing.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
    template <class... N>
    static LayerMask GetMask(N... names) {
        return GetMask({std::string_view(names)...});
    }
};

// Scene files give a mask as a number (the bits), one layer name, or a list of layer names.
template <>
struct FieldCodec<LayerMask> {
    static const char* Expected() {
        return "a layer mask: a whole number, a layer name or a list of layer names";
    }
    static bool Read(const FieldValue& v, LayerMask& out, FieldError& err) {
        if (v.kind == FieldValue::Kind::Number && v.integral) {
            out = LayerMask(static_cast<uint32_t>(static_cast<int64_t>(v.number)));
            return true;
        }
        auto one = [&](const FieldValue& n, uint32_t& bits) {
            if (n.kind != FieldValue::Kind::String) return false;
            int l = Layers::NameToLayer(n.text);
            if (l < 0) return false;
            bits |= 1u << l;
            return true;
        };
        uint32_t bits = 0;
        if (v.kind == FieldValue::Kind::String) {
            if (!one(v, bits)) {
                err.expected = "the name of a known layer";
                return false;
            }
            out = LayerMask(bits);
            return true;
        }
        if (v.kind != FieldValue::Kind::Array) return false;
        for (size_t i = 0; i < v.items.size(); ++i)
            if (!one(v.items[i], bits)) {
                err.subPath = "/" + std::to_string(i);
                err.expected = "the name of a known layer";
                return false;
            }
        out = LayerMask(bits);
        return true;
    }
};

// ---------------------------------------------------------------- shapes

// An axis-aligned box in world space.
struct Bounds {
    Vec3 center;
    Vec3 extents;  // half the size

    constexpr Bounds() = default;
    constexpr Bounds(Vec3 c, Vec3 size) : center(c), extents(size * 0.5f) {}
    static constexpr Bounds FromMinMax(Vec3 lo, Vec3 hi) { return Bounds((lo + hi) * 0.5f, hi - lo); }
    constexpr Vec3 Min() const { return center - extents; }
    constexpr Vec3 Max() const { return center + extents; }
    constexpr Vec3 Size() const { return extents * 2.0f; }
    constexpr bool Contains(Vec3 p) const {
        Vec3 lo = Min(), hi = Max();
        return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
    }
    constexpr bool Intersects(const Bounds& o) const {
        Vec3 a = Min(), b = Max(), c = o.Min(), d = o.Max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
};

// The collider kinds the world knows.
enum class ColliderShape { Box, Sphere, Capsule, Mesh };

// A triangle mesh in the collider's local space. A triangle's front is the side its normal
// (b − a) × (c − a) points to; rays hit mesh triangles from the front only.
struct CollisionMesh {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;  // three vertex indices per triangle
};

// ---------------------------------------------------------------- colliders

// The base of every collider: its scene object, trigger flag, enabled flag (Component) and
// world bounds. Shape settings (centres, sizes, radii, heights) are in the object's local units:
// world metres before the object's scale. Colliders under a rigid body (on its object or below it, down to
// the next rigid body) move with that body; the others are static and follow their own object.
class Collider : public Component {
public:
    ~Collider() override;

    bool IsTrigger() const { return _isTrigger; }
    void SetTrigger(bool trigger);

    // The rigid body this collider moves with, or none.
    Rigidbody* AttachedRigidbody() const;
    // The world-space box around the collider.
    Bounds GetBounds() const;
    // The point of the collider nearest to `point` (the point itself when inside).
    Vec3 ClosestPoint(Vec3 point) const;
    // A ray against this collider alone (its layer and trigger flag do not matter).
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;
    // The collider's surface as world-space triangles, appended to the lists.
    void GetTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const;

    virtual ColliderShape Shape() const = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The host's record while the collider is in the world (opaque here).
    ColliderProxy* Proxy() const { return _proxy; }
    // Grows whenever the shape's settings change, so what was worked out from them can be kept.
    uint32_t GeometryVersion() const { return _geometryVersion; }

protected:
    // The shape's settings changed: the world rebuilds it.
    void GeometryChanged();

private:
    friend class HostAccess;
    bool _isTrigger = false;
    ColliderProxy* _proxy = nullptr;
    uint32_t _geometryVersion = 0;
};

class BoxCollider final : public Collider {
public:
    Vec3 Center() const { return _center; }
    void SetCenter(Vec3 c) {
        _center = c;
        GeometryChanged();
    }
    Vec3 Size() const { return _size; }
    void SetSize(Vec3 s) {
        _size = s;
        GeometryChanged();
    }
    ColliderShape Shape() const override { return ColliderShape::Box; }

private:
    Vec3 _center{};
    Vec3 _size{1, 1, 1};
};

class SphereCollider final : public Collider {
public:
    Vec3 Center() const { return _center; }
    void SetCenter(Vec3 c) {
        _center = c;
        GeometryChanged();
    }
    float Radius() const { return _radius; }
    void SetRadius(float r) {
        _radius = r;
        GeometryChanged();
    }
    ColliderShape Shape() const override { return ColliderShape::Sphere; }

private:
    Vec3 _center{};
    float _radius = 0.5f;
};

// A capsule along one local axis: `height` is the full length, caps included.
class CapsuleCollider final : public Collider {
public:
    enum Axis { X = 0, Y = 1, Z = 2 };
    Vec3 Center() const { return _center; }
    void SetCenter(Vec3 c) {
        _center = c;
        GeometryChanged();
    }
    float Radius() const { return _radius; }
    void SetRadius(float r) {
        _radius = r;
        GeometryChanged();
    }
    float Height() const { return _height; }
    void SetHeight(float h) {
        _height = h;
        GeometryChanged();
    }
    int Direction() const { return _direction; }
    void SetDirection(int axis) {
        _direction = (axis >= 0 && axis <= 2) ? axis : 1;
        GeometryChanged();
    }
    ColliderShape Shape() const override { return ColliderShape::Capsule; }

private:
    Vec3 _center{};
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = Y;
};

// A triangle mesh: given inline (vertices and triangles), or a built-in shape by name ("cube",
// "plane", "quad", "cylinder", "sphere", "capsule", as the renderers name them), or, with
// neither, the primitive of a MeshRenderer on the same object. On a non-kinematic rigid body
// the simulation uses the mesh's convex hull; queries always use the exact triangles.
class MeshCollider final : public Collider {
public:
    const CollisionMesh& Mesh() const { return _mesh; }
    void SetMesh(CollisionMesh m) {
        _mesh = std::move(m);
        _shape.clear();
        GeometryChanged();
    }
    const std::string& SharedShape() const { return _shape; }
    void SetSharedShape(std::string name) {
        _shape = std::move(name);
        GeometryChanged();
    }
    bool Convex() const { return _convex; }
    void SetConvex(bool c) {
        _convex = c;
        GeometryChanged();
    }
    ColliderShape Shape() const override { return ColliderShape::Mesh; }

    // For the scene files.
    void SetVertices(std::vector<Vec3> v) {
        _mesh.vertices = std::move(v);
        GeometryChanged();
    }
    void SetTriangles(std::vector<int> t) {
        _mesh.triangles = std::move(t);
        GeometryChanged();
    }

private:
    CollisionMesh _mesh;
    std::string _shape;
    bool _convex = false;
};

// ---------------------------------------------------------------- rigid bodies

// How AddForce reads its vector: a force in newtons (kg·m/s²) or an acceleration in m/s², each
// applied over the physics step; an impulse in newton-seconds (kg·m/s) or a velocity change in
// m/s, applied at once. Torques likewise, per radian (N·m, rad/s², N·m·s, rad/s).
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

template <>
struct EnumNames<ForceMode> {
    static std::vector<std::string_view> names() {
        return {"Force", "Acceleration", "Impulse", "VelocityChange"};
    }
};

// Freezes of a body's motion, combined as bits.
struct RigidbodyConstraints {
    static constexpr uint32_t None = 0;
    static constexpr uint32_t FreezePositionX = 1u << 1;
    static constexpr uint32_t FreezePositionY = 1u << 2;
    static constexpr uint32_t FreezePositionZ = 1u << 3;
    static constexpr uint32_t FreezeRotationX = 1u << 4;
    static constexpr uint32_t FreezeRotationY = 1u << 5;
    static constexpr uint32_t FreezeRotationZ = 1u << 6;
    static constexpr uint32_t FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
    static constexpr uint32_t FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
    static constexpr uint32_t FreezeAll = FreezePosition | FreezeRotation;
};

// A body the world simulates. A dynamic body's pose drives its scene object after each step;
// a kinematic body follows its object (moved by scripts, or by MovePosition/MoveRotation, which
// also give it a velocity that pushes dynamic bodies). Moving a dynamic body's object teleports
// the body, keeping its velocity. Angular velocities are in radians per second.
class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    float Mass() const { return _mass; }  // kilograms
    void SetMass(float m);
    // Linear and angular drag: the share of velocity lost per second (0: none).
    float Drag() const { return _drag; }
    void SetDrag(float d);
    float AngularDrag() const { return _angularDrag; }
    void SetAngularDrag(float d);
    bool UseGravity() const { return _useGravity; }
    void SetUseGravity(bool g);
    bool IsKinematic() const { return _isKinematic; }
    void SetKinematic(bool k);
    uint32_t Constraints() const { return _constraints; }
    void SetConstraints(uint32_t c);
    bool FreezeRotation() const {
        return (_constraints & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation;
    }
    void SetFreezeRotation(bool f);

    Vec3 Velocity() const;  // metres per second
    void SetVelocity(Vec3 v);
    Vec3 AngularVelocity() const;
    void SetAngularVelocity(Vec3 w);
    // The velocity of a world point moving with the body.
    Vec3 GetPointVelocity(Vec3 worldPoint) const;

    // Centre of mass relative to the object's position, along its axes, in world units: by
    // default the middle of the body's solid colliders (the origin without any); setting it
    // fixes it until reset.
    Vec3 CenterOfMass() const;
    void SetCenterOfMass(Vec3 local);
    void ResetCenterOfMass();
    bool HasCustomCenterOfMass() const { return _comSet; }
    Vec3 WorldCenterOfMass() const;

    Vec3 Position() const;
    Quat Rotation() const;
    // Moves a kinematic body to the pose at the next physics step, with the matching velocity;
    // teleports a dynamic one there.
    void MovePosition(Vec3 p);
    void MoveRotation(Quat q);

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

    // Asleep as the physics engine reports it: at rest long enough, until a force, a contact,
    // a velocity or WakeUp wakes it.
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The host's record while the body is in the world (opaque here).
    BodyProxy* Proxy() const { return _proxy; }

private:
    friend class HostAccess;
    float _mass = 1.0f;
    float _drag = 0.0f;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    uint32_t _constraints = 0;
    bool _comSet = false;
    Vec3 _com{};
    // Kept while the body is out of the world.
    Vec3 _velocity{};
    Vec3 _angularVelocity{};
    BodyProxy* _proxy = nullptr;
};

// ---------------------------------------------------------------- queries

// Whether a query reports trigger colliders: as Physics::queriesHitTriggers says, never, or always.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vec3 point;
    Vec3 normal;         // of the surface hit, pointing back against the ray
    float distance = 0;  // from the ray's origin to the point
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;  // the collider's attached body, or none
    bool isTrigger = false;

    // The collider's scene object; none once it is destroyed.
    SceneObject* Object() const { return collider ? collider->Object() : nullptr; }
    // The object the hit counts for: the rigid body's when there is one, else the collider's.
    SceneObject* BodyObject() const {
        if (auto* rb = rigidbody.Get()) return rb->Object();
        return Object();
    }
};

// A sweep's answer kept by a caller that asks the same sweep again and again (a character's
// ground check while it stands still). Handed to a sweep, it gives the kept answer without a
// search while the sweep asked is the same and nothing it could meet has been added, moved,
// reshaped or put on another layer since; else the sweep searches and keeps what it found.
struct SweepMemo {
    bool kept = false;
    bool found = false;
    const void* world = nullptr;
    Vec3 a, b, direction;
    float radius = 0, maxDistance = 0;
    uint32_t mask = 0;
    bool triggers = false;
    uint64_t seen = 0;       // collider changes looked at up to here
    uint64_t stillSeen = 0;  // the latest change of a collider that does not move, when kept
    uint64_t layers = 0;     // SceneObject::LayerChangeCount when kept
    uint64_t hitStamp = 0;   // the hit collider's placed shape
    RaycastHit hit;
};

// Scene queries over every enabled collider of the world. Rays starting inside a box, sphere or
// capsule do not hit it. Which queries sort:
//   Raycast                    the nearest hit;
//   RaycastAll                 one hit per collider, nearest first;
//   RaycastNonAlloc            the nearest hits that fit in the buffer, nearest first;
//   OverlapSphere/Box/Capsule  every collider touching the volume, in the order the colliders
//                              joined the world (scene order); the buffer forms give the first
//                              that fit in that order.
// The buffer forms never allocate and return how many entries they wrote (at most the buffer's
// size). Colliders moved by scripts are seen by the next query when they have a rigid body or
// have moved before; any other collider is picked up at the next physics step.
struct Physics {
    static constexpr uint32_t IgnoreRaycastLayer = 1u << Layers::IgnoreRaycast;
    static constexpr uint32_t DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr uint32_t AllLayers = ~0u;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // Whether queries that do not say otherwise report trigger colliders.
    static inline bool queriesHitTriggers = true;

    // Metres per second², applied to every body that uses gravity (default 9.81 down).
    static Vec3 Gravity();
    static void SetGravity(Vec3 g);
    // Layers whose colliders pass through each other (no contacts and no trigger events).
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    // Brings every collider up to date with its object's transform now.
    static void SyncTransforms();
    // Changes whenever a query may answer differently from before (a collider joined, left, moved,
    // changed shape, layer or trigger flag, or a body joined or left): a caller that asks the
    // same query again while it is unchanged (and queriesHitTriggers too) may keep the answer.
    static uint64_t ChangeCount();

    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
                        LayerMask mask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = Infinity,
                        LayerMask mask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity,
                        LayerMask mask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The nearest hit of a collider that is neither on `skip` nor on an object below it (a
    // shooter's ray past its own body); any collider when `skip` is none.
    static bool RaycastSkipping(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
                                QueryTriggerInteraction triggers, const SceneObject* skip);
    static bool Linecast(Vec3 start, Vec3 end, RaycastHit& hit, LayerMask mask = DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    static std::vector<RaycastHit> RaycastAll(
        const Ray& ray, float maxDistance = Infinity, LayerMask mask = DefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Into a list the caller keeps: cleared first, no allocation once it has grown.
    static int RaycastAll(const Ray& ray, std::vector<RaycastHit>& results, float maxDistance = Infinity,
                          LayerMask mask = DefaultRaycastLayers,
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = Infinity,
                               LayerMask mask = DefaultRaycastLayers,
                               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Sweeps of a sphere or a capsule (between the centres of its two caps): the first hit.
    // Colliders the shape already touches at the start are not reported.
    static bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit,
                           float maxDistance = Infinity, LayerMask mask = DefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The same, keeping its answer in `memo` for the next time it is asked.
    static bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                           LayerMask mask, QueryTriggerInteraction triggers, SweepMemo& memo);
    static bool CapsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, RaycastHit& hit,
                            float maxDistance = Infinity, LayerMask mask = DefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    static std::vector<Collider*> OverlapSphere(
        Vec3 center, float radius, LayerMask mask = AllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int OverlapSphereNonAlloc(Vec3 center, float radius, std::span<Collider*> results,
                                     LayerMask mask = AllLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Of the colliders in `among` (each once), those OverlapSphereNonAlloc would report, in the
    // same order: for a caller that only cares about colliders it already knows (a fighter's
    // covers), without finding every other one near.
    static int OverlapSphereAmong(Vec3 center, float radius, std::span<Collider* const> among,
                                  std::span<Collider*> results, LayerMask mask = AllLayers,
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(Vec3 center, float radius, LayerMask mask = DefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(
        Vec3 center, Vec3 halfExtents, Quat orientation = Quat::Identity(), LayerMask mask = AllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int OverlapBoxNonAlloc(Vec3 center, Vec3 halfExtents, std::span<Collider*> results,
                                  Quat orientation = Quat::Identity(), LayerMask mask = AllLayers,
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapCapsule(
        Vec3 point0, Vec3 point1, float radius, LayerMask mask = AllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int OverlapCapsuleNonAlloc(Vec3 point0, Vec3 point1, float radius, std::span<Collider*> results,
                                      LayerMask mask = AllLayers,
                                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckCapsule(Vec3 point0, Vec3 point1, float radius, LayerMask mask = DefaultRaycastLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // How far and along which direction collider A, placed at (posA, rotA), must move to stop
    // overlapping B placed at (posB, rotB). False when they do not overlap.
    static bool ComputePenetration(const Collider& a, Vec3 posA, Quat rotA, const Collider& b, Vec3 posB,
                                   Quat rotB, Vec3& direction, float& distance);
};

}  // namespace hp
