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
bool g_neighboursDirty = true;

Vec3 Level(Vec3 v) { return Vec3{v.x, 0, v.z}.Normalized(); }
}  // namespace

const std::vector<Cover*>& Cover::All() { return Covers(); }

void Cover::OnEnable() {
    Covers().push_back(this);
    g_neighboursDirty = true;
}

void Cover::OnDisable() {
    std::erase(Covers(), this);
    g_neighboursDirty = true;
}

const BoxCollider* Cover::Box() const { return GetComponent<BoxCollider>(); }

Vec3 Cover::Forward() const {
    Vec3 f = Level(Transform().Forward());
    return f == Vec3{} ? Vec3::Forward() : f;
}

Vec3 Cover::Right() const {
    Vec3 f = Forward();
    return Vec3{f.z, 0, -f.x};
}

float Cover::Yaw() const {
    Vec3 f = Forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
}

float Cover::Top() const {
    if (auto* c = GetComponent<Collider>()) return c->GetBounds().Max().y;
    return Transform().Position().y;
}

float Cover::Bottom() const {
    if (auto* c = GetComponent<Collider>()) return c->GetBounds().Min().y;
    return Transform().Position().y;
}

float Cover::HalfWidth() const {
    const BoxCollider* b = Box();
    float w = b ? b->Size().x : 1.0f;
    return 0.5f * w * std::fabs(Transform().LossyScale().x);
}

float Cover::Depth() const {
    const BoxCollider* b = Box();
    return (b ? b->Size().z : 1.0f) * std::fabs(Transform().LossyScale().z);
}

Vec3 Cover::FaceCenter(float height) const {
    const BoxCollider* b = Box();
    Vec3 center = Transform().TransformPoint(b ? b->Center() : Vec3{});
    float halfDepth = 0.5f * (b ? b->Size().z : 1.0f) * std::fabs(Transform().LossyScale().z);
    Vec3 p = center - Forward() * halfDepth;
    p.y = height;
    return p;
}

float Cover::DistanceFromFace(Vec3 point) const { return Vec3::Dot(FaceCenter(point.y) - point, Forward()); }

float Cover::Lateral(Vec3 point) const { return Vec3::Dot(point - FaceCenter(point.y), Right()); }

Vec3 Cover::LeftCorner(float height, float offset) const {
    return FaceCenter(height) - Right() * (HalfWidth() + offset);
}

Vec3 Cover::RightCorner(float height, float offset) const {
    return FaceCenter(height) + Right() * (HalfWidth() + offset);
}

Vec3 Cover::NearestCorner(Vec3 point, float r, int& side) const {
    Vec3 left = LeftCorner(0, -r), right = RightCorner(0, -r);
    if ((left - point).SqrMagnitude() < (right - point).SqrMagnitude()) {
        side = -1;
        return left;
    }
    side = 1;
    return right;
}

Vec3 Cover::ClosestPointTo(Vec3 point, float sideMargin, float frontDistance) const {
    float half = std::max(HalfWidth() - sideMargin, 0.0f);
    float lateral = std::clamp(Lateral(point), -half, half);
    return FaceCenter(point.y) + Right() * lateral - Forward() * frontDistance;
}

bool Cover::IsInFront(Vec3 point, float margin) const {
    return std::fabs(Lateral(point)) <= HalfWidth() + margin;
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
            float bestD = c->AdjoinDistance * c->AdjoinDistance;
            for (Cover* o : all) {
                if (o == c) continue;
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
