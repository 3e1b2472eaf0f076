/*
 * Turns triangle lists into data that Bullet can collide with, and picks the mesh a collider uses.
 * For chooses the source: a named shape or a drawn primitive goes through Builtin, which caches
 * each shape it makes, while a collider's own triangles go through Make on every call. Make
 * filters the triangles, measures the bounds and builds the Bullet arrays and BVH over the mesh it
 * holds.
 */
#include "host/physics/MeshShapeData.h"

#include <map>
#include <string>

#include "host/physics/PrimitiveMeshes.h"
#include "platform/Device.h"
#include "platform/Rendering.h"

namespace hp {

std::shared_ptr<const MeshShapeData> MeshShapeData::Make(CollisionMesh in) {
    auto d = std::make_shared<MeshShapeData>();
    const int nv = static_cast<int>(in.vertices.size());
    d->mesh.vertices = std::move(in.vertices);
    size_t dropped = 0;
    // One or two indices left over at the end are ignored and not counted as dropped: 7 indices
    // give the triangles at 0 and 3.
    for (size_t i = 0; i + 2 < in.triangles.size(); i += 3) {
        int a = in.triangles[i], b = in.triangles[i + 1], c = in.triangles[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) {
            ++dropped;
            continue;
        }
        d->mesh.triangles.insert(d->mesh.triangles.end(), {a, b, c});
    }
    if (dropped)
        Debug::LogWarning("MeshCollider: " + std::to_string(dropped) +
                          " triangles name missing vertices and are left out");
    d->lo = d->hi = Vec3{};
    for (size_t i = 0; i < d->mesh.vertices.size(); ++i) {
        Vec3 v = d->mesh.vertices[i];
        // Starting from the first vertex keeps the origin out of the bounds; with no vertices they
        // stay a zero box.
        if (i == 0) d->lo = d->hi = v;
        d->lo = {std::min(d->lo.x, v.x), std::min(d->lo.y, v.y), std::min(d->lo.z, v.z)};
        d->hi = {std::max(d->hi.x, v.x), std::max(d->hi.y, v.y), std::max(d->hi.z, v.z)};
    }
    const int nt = static_cast<int>(d->mesh.triangles.size() / 3);
    if (nt > 0) {
        static_assert(sizeof(Vec3) == 3 * sizeof(btScalar), "vertices are handed to Bullet as they are");
        // Bullet keeps pointers into these vectors and copies nothing, so they must not be resized
        // or freed while the shape is in use.
        d->arrays = std::make_unique<btTriangleIndexVertexArray>(
            nt, d->mesh.triangles.data(), static_cast<int>(3 * sizeof(int)), nv,
            reinterpret_cast<btScalar*>(d->mesh.vertices.data()), static_cast<int>(sizeof(Vec3)));
        d->bvh = std::make_unique<btBvhTriangleMeshShape>(d->arrays.get(), true, true);
    }
    return d;
}

std::shared_ptr<const MeshShapeData> MeshShapeData::Builtin(std::string_view name) {
    static std::map<std::string, std::shared_ptr<const MeshShapeData>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    CollisionMesh m;
    // A failed name is not cached, so it is tried again on each request.
    if (!PrimitiveMeshes::Make(name, m)) return nullptr;
    auto d = Make(std::move(m));
    cache.emplace(std::string(name), d);
    return d;
}

std::shared_ptr<const MeshShapeData> MeshShapeData::For(const MeshCollider& c) {
    // A named shape wins over the collider's own triangles, and an unknown name gives no mesh
    // instead of falling back to them.
    if (!c.SharedShape().empty()) {
        auto d = Builtin(c.SharedShape());
        if (!d) Debug::LogWarning("MeshCollider: no built-in shape \"" + c.SharedShape() + "\"");
        return d;
    }
    if (!c.Mesh().triangles.empty()) return Make(c.Mesh());
    if (c.Object())
        if (auto* r = c.Object()->GetComponent<MeshRenderer>()) return Builtin(r->mesh);
    return nullptr;
}

}  // namespace hp
