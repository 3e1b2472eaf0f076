/*
 * Turns a cover's transform and colliders into a flat, level shape: a face with a forward and
 * right direction, a width, a depth and heights. Place computes that shape and keeps it until a
 * version number shows a change, and the geometric questions all go through it. Separately, shared
 * lists track every cover made and every cover enabled; the first feeds the collider list, the
 * second the search for neighbours. Both results are rebuilt lazily, on the first request after a
 * dirty flag or an edit count says so.
 */
#include "platform/Cover.h"

#include <algorithm>
#include <cmath>

#include "platform/Physics.h"

namespace hp {

HP_REGISTER(Cover, "Cover") { t.Field("AdjoinDistance", &Cover::AdjoinDistance); }

namespace {
std::vector<Cover*>& Covers() {
    static std::vector<Cover*> all;
    return all;
}
// Set when a cover is enabled or disabled, and cleared by FindNeighbours, so several changes in a
// row cost one search.
bool g_neighboursDirty = true;

// Every cover made and not yet gone, with the component stamp of its object when the collider
// list was last gathered (0: no object yet).
struct Made {
    Cover* cover;
    uint32_t stamp;
};
std::vector<Made>& AllMade() {
    static std::vector<Made> made;
    return made;
}
std::vector<Collider*>& CoverColliders() {
    static std::vector<Collider*> colliders;
    return colliders;
}
bool g_collidersDirty = true;
uint64_t g_componentEdits = 0;  // SceneObject::ComponentEditCount when last looked at

// Gives the zero vector for a vertical input, which callers must handle.
Vec3 Level(Vec3 v) { return Vec3{v.x, 0, v.z}.Normalized(); }
}  // namespace

const std::vector<Cover*>& Cover::All() { return Covers(); }

Cover::Cover() {
    AllMade().push_back({this, 0});
    g_collidersDirty = true;
}

Cover::~Cover() {
    std::erase_if(AllMade(), [this](const Made& m) { return m.cover == this; });
    g_collidersDirty = true;
}

// The returned span views a shared vector that a later call may refill, so it shouldn't be held
// across component edits.
std::span<Collider* const> Cover::Colliders() {
    // A collider joins or leaves an object only with its component list edited, which the stamp
    // shows; a cover that comes or goes says so itself.
    auto& out = CoverColliders();
    // The cheap test comes first: with no component edited anywhere and no cover made or
    // destroyed, no stamp needs reading.
    if (!g_collidersDirty && SceneObject::ComponentEditCount() == g_componentEdits) return out;
    g_componentEdits = SceneObject::ComponentEditCount();
    auto& made = AllMade();
    bool dirty = g_collidersDirty;
    for (Made& m : made) {
        const SceneObject* o = m.cover->Object();
        const uint32_t stamp = o ? o->ComponentStamp() : 0;
        // The loop doesn't stop at the first difference, because every stamp must be brought up to
        // date or the next call would see a stale one.
        if (stamp != m.stamp) {
            m.stamp = stamp;
            dirty = true;
        }
    }
    // The edits were on objects without a cover, so the gathered list still holds.
    if (!dirty) return out;
    g_collidersDirty = false;
    out.clear();
    for (const Made& m : made) {
        const SceneObject* o = m.cover->Object();
        // An object with two covers is gathered once, for its first.
        if (!o || o->GetComponent<Cover>() != m.cover) continue;
        o->GetComponents<Collider>(out);
    }
    return out;
}

void Cover::OnEnable() {
    Covers().push_back(this);
    g_neighboursDirty = true;
}

void Cover::OnDisable() {
    std::erase(Covers(), this);
    g_neighboursDirty = true;
}

const BoxCollider* Cover::Box() const { return GetComponent<BoxCollider>(); }

// Finds the components again only if the kept ones died, then compares transform and geometry
// versions to decide whether the shape must be recomputed. The reference is to the cover's own
// cache, and a later call may overwrite its values.
const Cover::Placed& Cover::Place() const {
    // A live collider found before stays the first of its kind: components only join at the end.
    bool same = _placed.valid;
    const BoxCollider* b = _box.Get();
    if (!b || b->IsDestroyed()) {
        b = Box();
        _box = b;
        same = false;
    }
    const Collider* c = _collider.Get();
    if (!c || c->IsDestroyed()) {
        c = GetComponent<Collider>();
        _collider = c;
        same = false;
    }
    const SceneObject& t = Transform();
    if (same && _placed.version == t.TransformVersion() &&
        (!b || b->GeometryVersion() == _placed.boxGeometry) &&
        (!c || c->GeometryVersion() == _placed.colliderGeometry))
        return _placed;

    Placed& p = _placed;
    p.valid = true;
    p.version = t.TransformVersion();
    p.box = b;
    p.collider = c;
    p.boxGeometry = b ? b->GeometryVersion() : 0;
    p.colliderGeometry = c ? c->GeometryVersion() : 0;
    const Vec3 f = Level(t.Forward());
    // A cover facing straight up or down has no level direction, so the world's forward is used
    // and the other values stay defined.
    p.forward = f == Vec3{} ? Vec3::Forward() : f;
    // A quarter turn in the level plane: forward (0, 0, 1) gives right (1, 0, 0).
    p.right = Vec3{p.forward.z, 0, -p.forward.x};
    // Without a box the size counts as 1, so the scale alone sets the width. A box 2 wide at scale
    // -3 gives 0.5 * 2 * 3 = 3; the absolute value keeps mirrored objects positive.
    p.halfWidth = 0.5f * (b ? b->Size().x : 1.0f) * std::fabs(t.LossyScale().x);
    p.depth = (b ? b->Size().z : 1.0f) * std::fabs(t.LossyScale().z);
    const Vec3 center = t.TransformPoint(b ? b->Center() : Vec3{});
    const float halfDepth = 0.5f * (b ? b->Size().z : 1.0f) * std::fabs(t.LossyScale().z);
    // The face lies on the side opposite to forward, so forward points from the face into the
    // cover. With the center at z = 5, depth 1 and forward along +z, the face is at z = 4.5.
    p.face = center - p.forward * halfDepth;
    // Heights of a mesh collider aren't kept; Top and Bottom ask for its bounds on each call. This
    // flag is false only with a collider present, which is why they can use p.collider unchecked.
    p.heightsKept = !c || c->Shape() != ColliderShape::Mesh;
    if (p.heightsKept) {
        if (c) {
            const Bounds bounds = c->GetBounds();
            p.top = bounds.Max().y;
            p.bottom = bounds.Min().y;
        } else {
            p.top = p.bottom = t.Position().y;
        }
    }
    return p;
}

Vec3 Cover::Forward() const { return Place().forward; }

Vec3 Cover::Right() const { return Place().right; }

float Cover::Yaw() const {
    Vec3 f = Forward();
    // Measured from +z towards +x: forward (0, 0, 1) is 0 degrees and (1, 0, 0) is 90.
    return std::atan2(f.x, f.z) * kRad2Deg;
}

float Cover::Top() const {
    const Placed& p = Place();
    if (p.heightsKept) return p.top;
    return p.collider->GetBounds().Max().y;
}

float Cover::Bottom() const {
    const Placed& p = Place();
    if (p.heightsKept) return p.bottom;
    return p.collider->GetBounds().Min().y;
}

float Cover::HalfWidth() const { return Place().halfWidth; }

float Cover::Depth() const { return Place().depth; }

namespace {
// The same sums as the questions below, on a shape already at hand (asked for once per question).
Vec3 FaceAt(const Vec3& face, float height) {
    Vec3 p = face;
    p.y = height;
    return p;
}
float LateralOf(const Vec3& face, const Vec3& right, Vec3 point) {
    // The face is moved to the point's height first, leaving a purely level difference. The result
    // is negative to the left of the middle and positive to the right.
    return Vec3::Dot(point - FaceAt(face, point.y), right);
}
}  // namespace

Vec3 Cover::FaceCenter(float height) const { return FaceAt(Place().face, height); }

float Cover::DistanceFromFace(Vec3 point) const {
    const Placed& p = Place();
    // Positive on the open side of the face and negative past it: a face at z = 4.5 with forward
    // +z gives 1 for a point at z = 3.5.
    return Vec3::Dot(FaceAt(p.face, point.y) - point, p.forward);
}

float Cover::Lateral(Vec3 point) const {
    const Placed& p = Place();
    return LateralOf(p.face, p.right, point);
}

Vec3 Cover::LeftCorner(float height, float offset) const {
    const Placed& p = Place();
    // A positive offset moves the corner outwards, a negative one towards the middle.
    return FaceAt(p.face, height) - p.right * (p.halfWidth + offset);
}

Vec3 Cover::RightCorner(float height, float offset) const {
    const Placed& p = Place();
    return FaceAt(p.face, height) + p.right * (p.halfWidth + offset);
}

Vec3 Cover::NearestCorner(Vec3 point, float r, int& side) const {
    // Both corners are pulled in by r and taken at height 0. The point's own height adds the same
    // amount to both distances, so it can't sway the choice; a tie goes to the right.
    Vec3 left = LeftCorner(0, -r), right = RightCorner(0, -r);
    if ((left - point).SqrMagnitude() < (right - point).SqrMagnitude()) {
        side = -1;
        return left;
    }
    side = 1;
    return right;
}

Vec3 Cover::ClosestPointTo(Vec3 point, float sideMargin, float frontDistance) const {
    const Placed& p = Place();
    // A margin wider than the half width leaves 0, which pins the result to the middle and keeps
    // the clamp's bounds in order. With half width 2 and margin 0.5, a point 3 to the right ends
    // up at 1.5.
    float half = std::max(p.halfWidth - sideMargin, 0.0f);
    float lateral = std::clamp(LateralOf(p.face, p.right, point), -half, half);
    return FaceAt(p.face, point.y) + p.right * lateral - p.forward * frontDistance;
}

bool Cover::IsInFront(Vec3 point, float margin) const {
    const Placed& p = Place();
    // Looks at the sideways offset alone; how far away the point is, or on which side of the face,
    // plays no part.
    return std::fabs(LateralOf(p.face, p.right, point)) <= p.halfWidth + margin;
}

void Cover::FindNeighbours() {
    g_neighboursDirty = false;
    auto& all = Covers();
    for (Cover* c : all) {
        c->_left = nullptr;
        c->_right = nullptr;
    }
    // Each end takes the nearest other end within reach; the ends meet at ground level.
    for (Cover* c : all) {
        Vec3 ends[2] = {c->LeftCorner(0), c->RightCorner(0)};
        for (int e = 0; e < 2; ++e) {
            Cover* best = nullptr;
            // Squared distances are compared with squared reach. Each cover uses its own
            // AdjoinDistance, so a link need not be mutual.
            float bestD = c->AdjoinDistance * c->AdjoinDistance;
            for (Cover* o : all) {
                if (o == c) continue;
                // Both ends of the other cover are tried, since one that faces the other way meets
                // this one left to left.
                for (Vec3 oe : {o->LeftCorner(0), o->RightCorner(0)}) {
                    float d = (oe - ends[e]).SqrMagnitude();
                    if (d <= bestD) {
                        bestD = d;
                        best = o;
                    }
                }
            }
            (e == 0 ? c->_left : c->_right) = best;
        }
    }
}

Cover* Cover::LeftAdjacent() const {
    if (g_neighboursDirty) FindNeighbours();
    return _left.Get();
}

Cover* Cover::RightAdjacent() const {
    if (g_neighboursDirty) FindNeighbours();
    return _right.Get();
}

}  // namespace hp
