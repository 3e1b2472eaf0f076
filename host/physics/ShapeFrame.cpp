/*
 * Works out where a collider's shape stands and how large it is. The short Of reads the object's
 * current pose and hands it to the longer one, which applies the object's scale to the sizes. No
 * mesh data is attached here: a mesh frame leaves with a null mesh pointer and its scale kept
 * aside.
 */
#include "host/physics/ShapeFrame.h"

#include <algorithm>
#include <cmath>

#include "host/physics/ShapeTests.h"

namespace hp {
namespace {
Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float Comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
}  // namespace

ShapeFrame ShapeFrame::Of(const Collider& c) {
    const SceneObject* o = c.Object();
    return Of(c, o ? o->Position() : Vec3{}, o ? o->Rotation() : Quat{});
}

ShapeFrame ShapeFrame::Of(const Collider& c, Vec3 objectPos, Quat objectRot) {
    ShapeFrame f;
    f.kind = c.Shape();
    const SceneObject* o = c.Object();
    Vec3 s = o ? o->LossyScale() : Vec3{1, 1, 1};
    Vec3 as = Abs(s);
    Vec3 center{};
    switch (f.kind) {
        case ColliderShape::Box: {
            auto& b = static_cast<const BoxCollider&>(c);
            center = b.Center();
            f.half = Abs(Vec3::Scale(b.Size(), as)) * 0.5f;
            break;
        }
        case ColliderShape::Sphere: {
            auto& sp = static_cast<const SphereCollider&>(c);
            center = sp.Center();
            // A sphere stays round, so the largest axis counts: radius 0.5 at scale (1, 2, 3)
            // gives 1.5.
            f.radius = std::fabs(sp.Radius()) * std::max({as.x, as.y, as.z});
            break;
        }
        case ColliderShape::Capsule: {
            auto& cp = static_cast<const CapsuleCollider&>(c);
            center = cp.Center();
            f.axis = cp.Direction();
            int u = (f.axis + 1) % 3, v = (f.axis + 2) % 3;
            f.radius = std::fabs(cp.Radius()) * std::max(Comp(as, u), Comp(as, v));
            float total = std::fabs(cp.Height()) * Comp(as, f.axis);
            // The height includes both caps: height 2, radius 0.5, scale 3 along the axis give 3 -
            // 0.5 = 2.5. A capsule wider than tall ends at 0, a sphere.
            f.segHalf = std::max(0.0f, total * 0.5f - f.radius);
            break;
        }
        case ColliderShape::Mesh:
            f.scale = s;
            break;
    }
    f.rot = objectRot.Normalized();
    f.invRot = f.rot.Inverse();
    // The signed scale, unlike the sizes: a mirrored object carries its centre offset to the other
    // side.
    f.pos = objectPos + f.rot * Vec3::Scale(center, s);
    return f;
}

Vec3 ShapeFrame::CapA() const { return pos + rot * (ShapeTests::AxisVector(axis) * -segHalf); }
Vec3 ShapeFrame::CapB() const { return pos + rot * (ShapeTests::AxisVector(axis) * segHalf); }

}  // namespace hp
