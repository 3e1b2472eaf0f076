/*
 * Answers each query by switching on the frame's kind and handing the geometry to ShapeTests, in
 * whichever space keeps the test simple. Rays are taken into a mesh's own unscaled space, because
 * a fraction along a segment survives the scaling. Distances do not, so sphere and nearest-point
 * tests bring the triangles out to the world instead. The triangle callbacks carry the state of
 * one mesh query and are filled in before the walk starts.
 */
#include "host/physics/ShapeQueries.h"

#include <algorithm>
#include <cmath>

#include "host/physics/MeshShapeData.h"
#include "host/physics/PrimitiveMeshes.h"
#include "host/physics/ShapeTests.h"

namespace hp {
namespace {

// Guards the divisions by scale that lead into mesh space; a flattened axis would make them blow
// up. Queries that only multiply by the scale do without it.
bool ScaleUsable(Vec3 s) {
    return std::fabs(s.x) > 1e-9f && std::fabs(s.y) > 1e-9f && std::fabs(s.z) > 1e-9f;
}
Vec3 Div(Vec3 a, Vec3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }

// Front faces only (Moller-Trumbore), on the segment from `from` along `dir` with s in [0, best).
bool RayTriangle(Vec3 from, Vec3 dir, Vec3 a, Vec3 b, Vec3 c, float best, float& s, Vec3& n) {
    Vec3 e1 = b - a, e2 = c - a;
    Vec3 p = Vec3::Cross(dir, e2);
    float det = Vec3::Dot(e1, p);
    // det = -dir . (e1 x e2): positive when the ray travels against the face normal.
    if (det <= 0.0f) return false;
    // dir need not be unit length: s comes out as a fraction of it, and u and v as the weights of
    // b and c. The normal is left unnormalised.
    float inv = 1.0f / det;
    Vec3 tv = from - a;
    float u = Vec3::Dot(tv, p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    Vec3 q = Vec3::Cross(tv, e1);
    float v = Vec3::Dot(dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    float tt = Vec3::Dot(e2, q) * inv;
    // Strictly nearer, so of two triangles crossed at the same place the first one tested stays.
    if (tt < 0.0f || tt >= best) return false;
    s = tt;
    n = Vec3::Cross(e1, e2);
    return true;
}

struct TriangleRay : btTriangleCallback {
    Vec3 from, dir;
    // The whole segment at first; each hit shortens it, so the order in which triangles arrive
    // does not decide which distance wins.
    float best = 1.0f;
    Vec3 normal;
    bool hit = false;
    void processTriangle(btVector3* tri, int, int) override {
        Test({tri[0].x(), tri[0].y(), tri[0].z()}, {tri[1].x(), tri[1].y(), tri[1].z()},
             {tri[2].x(), tri[2].y(), tri[2].z()});
    }
    // Keeps the nearest triangle the segment crosses.
    void Test(Vec3 a, Vec3 b, Vec3 c) {
        float s;
        Vec3 n;
        if (RayTriangle(from, dir, a, b, c, best, s, n)) {
            best = s;
            normal = n;
            hit = true;
        }
    }
};

struct TriangleSphere : btTriangleCallback {
    // The centre c and squared radius r2 are in world units, while the triangles arrive in mesh
    // space; f takes them across.
    const ShapeFrame* f;
    Vec3 c;
    float r2;
    bool hit = false;
    void processTriangle(btVector3* tri, int, int) override {
        // The callback has no way to stop the walk, so later triangles are merely skipped.
        if (hit) return;
        Vec3 w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = f->ToWorld(Vec3::Scale({tri[i].x(), tri[i].y(), tri[i].z()}, f->scale));
        if ((ShapeTests::ClosestOnTriangle(c, w[0], w[1], w[2]) - c).SqrMagnitude() <= r2) hit = true;
    }
};

template <class F>
void ForEachMeshTriangle(const MeshShapeData& m, F&& fn) {
    auto& v = m.mesh.vertices;
    auto& t = m.mesh.triangles;
    // Adding to i rather than subtracting from the unsigned size keeps an empty list from wrapping
    // round; an incomplete last triple is ignored.
    for (size_t i = 0; i + 2 < t.size(); i += 3) fn(v[t[i]], v[t[i + 1]], v[t[i + 2]]);
}

bool RayMesh(const ShapeFrame& f, Vec3 o, Vec3 d, float tmax, float& t, Vec3& n) {
    if (!f.mesh || !ScaleUsable(f.scale)) return false;
    // A ray of unlimited length is cut where it leaves the mesh's box.
    if (!std::isfinite(tmax)) {
        Vec3 lo, hi;
        ShapeQueries::Bounds(f, lo, hi);
        // With d of unit length, nothing in the box lies farther off than the distance to its
        // centre plus half its diagonal. A diagonal of 4 seen from 10 away gives 14, and 15 with
        // the spare unit. An infinite tmax would put the segment's end at infinity.
        float far = (hi - lo).Magnitude() + (o - (lo + hi) * 0.5f).Magnitude();
        tmax = far + 1.0f;
    }
    Vec3 from = Div(f.ToLocal(o), f.scale);
    Vec3 to = Div(f.ToLocal(o + d * tmax), f.scale);
    Vec3 seg = to - from;
    TriangleRay cb;
    cb.from = from;
    cb.dir = seg;
    if (f.mesh->bvh)
        f.mesh->bvh->performRaycast(&cb, btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z));
    else
        ForEachMeshTriangle(*f.mesh, [&](Vec3 a, Vec3 b, Vec3 c) { cb.Test(a, b, c); });
    if (!cb.hit) return false;
    // The fraction found in mesh space holds in the world too: 0.25 of a tmax of 40 is 10.
    t = cb.best * tmax;
    // Normals divide by the scale where points multiply: at scale (2, 1, 1) the normal (1, 1, 0)
    // becomes (0.5, 1, 0) before normalising. This also keeps it facing the ray when the scale
    // mirrors.
    n = (f.rot * Div(cb.normal, f.scale)).Normalized();
    return true;
}

}  // namespace

bool ShapeQueries::RayCurved(const ShapeFrame& f, Vec3 o, Vec3 d, float tmax, float& t, Vec3& n) {
    switch (f.kind) {
        case ColliderShape::Box:
            // Ray sends only the other kinds back here, so the two cannot call each other
            // endlessly.
            return Ray(f, o, d, tmax, t, n);
        case ColliderShape::Sphere:
            // A sphere needs no turning: the offset from its centre is enough and the normal is
            // already in world axes.
            return ShapeTests::RaySphere(o - f.pos, d, tmax, f.radius, t, n);
        case ColliderShape::Capsule: {
            Vec3 ln;
            // The frame's turn keeps lengths, so t needs no conversion; only the normal is turned
            // back.
            if (!ShapeTests::RayCapsule(f.ToLocal(o), f.invRot * d, tmax, f.axis, f.segHalf, f.radius, t, ln))
                return false;
            n = f.rot * ln;
            return true;
        }
        case ColliderShape::Mesh:
            return RayMesh(f, o, d, tmax, t, n);
    }
    return false;
}

// Touching counts as overlap. Boxes, spheres and capsules are solid, so a centre inside them
// overlaps at any radius; a mesh counts only by its surface, and a sphere inside it that reaches
// no triangle does not overlap.
bool ShapeQueries::SphereOverlap(const ShapeFrame& f, Vec3 c, float r) {
    switch (f.kind) {
        case ColliderShape::Box: {
            Vec3 lc = f.ToLocal(c);
            return (ShapeTests::ClosestOnBox(lc, f.half) - lc).SqrMagnitude() <= r * r;
        }
        case ColliderShape::Sphere: {
            float rr = r + f.radius;
            return (c - f.pos).SqrMagnitude() <= rr * rr;
        }
        case ColliderShape::Capsule: {
            float rr = r + f.radius;
            return (ShapeTests::ClosestOnSegment(c, f.CapA(), f.CapB()) - c).SqrMagnitude() <= rr * rr;
        }
        case ColliderShape::Mesh: {
            if (!f.mesh || !ScaleUsable(f.scale)) return false;
            if (f.mesh->bvh) {
                TriangleSphere cb;
                cb.f = &f;
                cb.c = c;
                cb.r2 = r * r;
                Vec3 lc = Div(f.ToLocal(c), f.scale);
                float m = std::min({std::fabs(f.scale.x), std::fabs(f.scale.y), std::fabs(f.scale.z)});
                // The sphere becomes an ellipsoid in mesh space, and dividing by the smallest
                // scale covers its longest axis. Radius 1 at scale (2, 1, 0.5) searches 2 each
                // way. This may bring in triangles too far off, which the callback's world-space
                // test turns down.
                float lr = r / m;
                f.mesh->bvh->processAllTriangles(&cb, btVector3(lc.x - lr, lc.y - lr, lc.z - lr),
                                                 btVector3(lc.x + lr, lc.y + lr, lc.z + lr));
                return cb.hit;
            }
            bool hit = false;
            ForEachMeshTriangle(*f.mesh, [&](Vec3 a, Vec3 b, Vec3 cc) {
                if (hit) return;
                Vec3 wa = f.ToWorld(Vec3::Scale(a, f.scale)), wb = f.ToWorld(Vec3::Scale(b, f.scale)),
                     wc = f.ToWorld(Vec3::Scale(cc, f.scale));
                hit = (ShapeTests::ClosestOnTriangle(c, wa, wb, wc) - c).SqrMagnitude() <= r * r;
            });
            return hit;
        }
    }
    return false;
}

Vec3 ShapeQueries::ClosestPoint(const ShapeFrame& f, Vec3 p) {
    switch (f.kind) {
        case ColliderShape::Box:
            return f.ToWorld(ShapeTests::ClosestOnBox(f.ToLocal(p), f.half));
        case ColliderShape::Sphere: {
            Vec3 d = p - f.pos;
            float m = d.Magnitude();
            // Points inside come back unchanged, which also keeps a zero m out of the division.
            // With radius 2 and p 5 away, d is scaled by 0.4.
            return m <= f.radius ? p : f.pos + d * (f.radius / m);
        }
        case ColliderShape::Capsule: {
            Vec3 s = ShapeTests::ClosestOnSegment(p, f.CapA(), f.CapB());
            Vec3 d = p - s;
            float m = d.Magnitude();
            return m <= f.radius ? p : s + d * (f.radius / m);
        }
        case ColliderShape::Mesh: {
            // A mesh has no inside: the nearest point of its surface.
            if (!f.mesh || f.mesh->mesh.triangles.empty()) return f.pos;
            Vec3 best = p;
            // Negative means no triangle measured yet. Every triangle is visited, even when the
            // mesh has a BVH.
            float bestD = -1;
            ForEachMeshTriangle(*f.mesh, [&](Vec3 a, Vec3 b, Vec3 c) {
                Vec3 q = ShapeTests::ClosestOnTriangle(p, f.ToWorld(Vec3::Scale(a, f.scale)),
                                                       f.ToWorld(Vec3::Scale(b, f.scale)),
                                                       f.ToWorld(Vec3::Scale(c, f.scale)));
                float dd = (q - p).SqrMagnitude();
                if (bestD < 0 || dd < bestD) {
                    bestD = dd;
                    best = q;
                }
            });
            return best;
        }
    }
    return p;
}

void ShapeQueries::Bounds(const ShapeFrame& f, Vec3& lo, Vec3& hi) {
    auto boxAround = [&](Vec3 center, Vec3 half) {
        Vec3 ax = f.rot * Vec3{half.x, 0, 0}, ay = f.rot * Vec3{0, half.y, 0},
             az = f.rot * Vec3{0, 0, half.z};
        // Each world axis gathers the reach of all three turned half edges: half sizes (1, 1, 0)
        // turned 45 degrees about z reach 0.707 + 0.707 = 1.414 along x.
        Vec3 e{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
               std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
               std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
        lo = center - e;
        hi = center + e;
    };
    switch (f.kind) {
        case ColliderShape::Box:
            boxAround(f.pos, f.half);
            return;
        case ColliderShape::Sphere: {
            Vec3 e{f.radius, f.radius, f.radius};
            lo = f.pos - e;
            hi = f.pos + e;
            return;
        }
        case ColliderShape::Capsule: {
            Vec3 a = f.CapA(), b = f.CapB(), e{f.radius, f.radius, f.radius};
            // The caps reach r in every direction, so the box of the two cap centres grown by r is
            // enough at any rotation.
            lo = Vec3{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)} - e;
            hi = Vec3{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} + e;
            return;
        }
        case ColliderShape::Mesh: {
            if (!f.mesh) {
                lo = hi = f.pos;
                return;
            }
            Vec3 l = Vec3::Scale(f.mesh->lo, f.scale), h = Vec3::Scale(f.mesh->hi, f.scale);
            // A negative scale swaps the ends: -1 and 3 at scale -2 become 2 and -6. Without
            // sorting, the half sizes would turn negative.
            Vec3 mn{std::min(l.x, h.x), std::min(l.y, h.y), std::min(l.z, h.z)};
            Vec3 mx{std::max(l.x, h.x), std::max(l.y, h.y), std::max(l.z, h.z)};
            boxAround(f.ToWorld((mn + mx) * 0.5f), (mx - mn) * 0.5f);
            return;
        }
    }
}

// Appends to both lists, so several shapes can be gathered into one pair. Only meshes still need
// the scale here; the other kinds' sizes already include it.
void ShapeQueries::Triangles(const ShapeFrame& f, std::vector<Vec3>& vertices, std::vector<int>& indices) {
    CollisionMesh m;
    Vec3 scale{1, 1, 1};
    switch (f.kind) {
        case ColliderShape::Box:
            PrimitiveMeshes::Box(f.half, m);
            break;
        case ColliderShape::Sphere:
            // A capsule with no segment is a sphere, and its axis is then of no consequence to the
            // shape.
            PrimitiveMeshes::Capsule(1, 0.0f, f.radius, 16, m);
            break;
        case ColliderShape::Capsule:
            PrimitiveMeshes::Capsule(f.axis, f.segHalf, f.radius, 16, m);
            break;
        case ColliderShape::Mesh:
            if (!f.mesh) return;
            m = f.mesh->mesh;
            scale = f.scale;
            break;
    }
    // Taken before the new vertices go in: with 8 already there, this shape's index 0 becomes 8.
    const int base = static_cast<int>(vertices.size());
    for (Vec3 v : m.vertices) vertices.push_back(f.ToWorld(Vec3::Scale(v, scale)));
    for (int i : m.triangles) indices.push_back(base + i);
}

}  // namespace hp
