/*
 * Turns named shapes and mesh files into GPU buffers and keeps them by name. A lookup first tries
 * the shared map; on a miss it gets the geometry, has BuildVertices make normals and texture
 * coordinates where there are none, and passes the result through Kept, which uploads it and holds
 * on to the CPU copy. Failures are stored as well, as null entries. Uploading and destroying
 * meshes both call GL, so the context must be current for each.
 */
#include "host/render/gl/GlMeshes.h"

#include <algorithm>
#include <cmath>

#include "host/physics/PrimitiveMeshes.h"
#include "platform/Meshes.h"

namespace hp::gl {

GpuMesh::~GpuMesh() {
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
}

// The vertex array doubles as the sign of first use. Later calls replace both buffers' whole
// contents, so the new mesh may be larger or smaller than the old one.
void GpuMesh::Upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, bool stream) {
    const GLenum usage = stream ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    if (!vao) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        const GLsizei stride = sizeof(Vertex);
        glEnableVertexAttribArray(0);
        // The numbers 0 to 3 (position, normal, uv, colour) must match the attribute locations of
        // the shaders that draw these meshes.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, px)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, nx)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, u)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, r)));
    } else {
        // The vertex array remembers its index buffer but not the GL_ARRAY_BUFFER binding, so the
        // vertex buffer is bound again by hand.
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 usage);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    // Unbound so that a later index buffer binding does not end up in this mesh's vertex array.
    glBindVertexArray(0);
    indexCount = static_cast<GLsizei>(indices.size());
    // Streamed meshes skip the pass over the vertices; their bounds keep their earlier values.
    if (stream) return;
    boundsMin = boundsMax = vertices.empty() ? Vec3{} : Vec3{vertices[0].px, vertices[0].py, vertices[0].pz};
    for (const auto& v : vertices) {
        boundsMin = {std::min(boundsMin.x, v.px), std::min(boundsMin.y, v.py), std::min(boundsMin.z, v.pz)};
        boundsMax = {std::max(boundsMax.x, v.px), std::max(boundsMax.y, v.py), std::max(boundsMax.z, v.pz)};
    }
}

// Every triangle gets three vertices of its own, so corners can differ in normal and uv. Indices
// must lie within positions, and colors, if given, must cover each position used.
void BuildVertices(const std::vector<Vec3>& positions, const std::vector<int>& triangles,
                   std::vector<Vertex>& out, std::vector<uint32_t>& indices,
                   const std::vector<Color>* colors) {
    const size_t triCount = triangles.size() / 3;
    std::vector<Vec3> faceNormal(triCount);
    std::vector<std::vector<uint32_t>> around(positions.size());
    for (size_t t = 0; t < triCount; ++t) {
        const Vec3 a = positions[static_cast<size_t>(triangles[t * 3])];
        const Vec3 b = positions[static_cast<size_t>(triangles[t * 3 + 1])];
        const Vec3 c = positions[static_cast<size_t>(triangles[t * 3 + 2])];
        faceNormal[t] = Vec3::Cross(b - a, c - a).Normalized();
        for (int k = 0; k < 3; ++k)
            around[static_cast<size_t>(triangles[t * 3 + k])].push_back(static_cast<uint32_t>(t));
    }
    // Lets the caller append: with 24 vertices already in out, the first new triangle gets indices
    // 24, 25 and 26.
    const uint32_t base = static_cast<uint32_t>(out.size());
    for (size_t t = 0; t < triCount; ++t) {
        const Vec3 fn = faceNormal[t];
        for (int k = 0; k < 3; ++k) {
            const size_t vi = static_cast<size_t>(triangles[t * 3 + k]);
            Vec3 n{};
            // Only faces within 60 degrees of this one count (cosine above 0.5). A cube's sides
            // meet at 90 degrees, dot 0, so its edges stay hard.
            for (uint32_t o : around[vi])
                if (Vec3::Dot(faceNormal[o], fn) > 0.5f) n = n + faceNormal[o];
            n = n.Normalized();
            if (n == Vec3{}) n = fn;
            const Vec3 p = positions[vi];
            // Texture coordinates projected along the face's main axis.
            const float ax = std::fabs(fn.x), ay = std::fabs(fn.y), az = std::fabs(fn.z);
            float u, v;
            if (ay >= ax && ay >= az) {
                u = p.x;
                v = p.z;
            } else if (ax >= az) {
                u = p.z;
                v = p.y;
            } else {
                u = p.x;
                v = p.y;
            }
            const Color c = colors ? (*colors)[vi] : Color::White();
            // The half shift takes a shape centred on the origin to 0..1: on a top face, x -0.5
            // and z 0.5 give uv (0, 1).
            out.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u + 0.5f, v + 0.5f, c.r, c.g, c.b, c.a});
        }
        indices.push_back(base + static_cast<uint32_t>(t * 3));
        indices.push_back(base + static_cast<uint32_t>(t * 3 + 1));
        indices.push_back(base + static_cast<uint32_t>(t * 3 + 2));
    }
}

// Uploaded, with a copy kept for the static batches.
std::unique_ptr<GpuMesh> MeshLibrary::Kept(std::vector<Vertex> v, std::vector<uint32_t> i) {
    auto mesh = std::make_unique<GpuMesh>();
    // Upload comes before the moves, which would leave it empty vectors.
    mesh->Upload(v, i);
    mesh->cpuVertices = std::move(v);
    mesh->cpuIndices = std::move(i);
    return mesh;
}

const GpuMesh* MeshLibrary::Primitive(std::string_view name) {
    std::string key(name);
    if (auto it = _meshes.find(key); it != _meshes.end()) return it->second.get();
    CollisionMesh cm;
    std::unique_ptr<GpuMesh> mesh;
    if (PrimitiveMeshes::Make(name, cm)) {
        std::vector<Vertex> v;
        std::vector<uint32_t> i;
        BuildVertices(cm.vertices, cm.triangles, v, i);
        mesh = Kept(std::move(v), std::move(i));
    }
    // An unknown name is stored as null, so it is not tried again. Map growth does not move the
    // meshes, so returned pointers stay good.
    return (_meshes[key] = std::move(mesh)).get();
}

const GpuMesh* MeshLibrary::Get(std::string_view name) {
    if (!Meshes::IsFile(name)) return Primitive(name);
    std::string key(name);
    if (auto it = _meshes.find(key); it != _meshes.end()) return it->second.get();
    std::unique_ptr<GpuMesh> mesh;
    if (auto data = Meshes::Load(name)) {
        std::vector<Vertex> v;
        std::vector<uint32_t> i;
        if (data->normals.empty()) {
            BuildVertices(data->vertices, data->triangles, v, i, &data->colors);
        } else {
            // The file's own normals (its hard and soft edges); texture coordinates projected
            // from above, as the primitives' tops are.
            v.reserve(data->vertices.size());
            // Normals and colours are read by vertex index, so both must be as long as the vertex
            // list.
            for (size_t k = 0; k < data->vertices.size(); ++k) {
                const Vec3 p = data->vertices[k], n = data->normals[k];
                const Color c = data->colors[k];
                v.push_back({p.x, p.y, p.z, n.x, n.y, n.z, p.x + 0.5f, p.z + 0.5f, c.r, c.g, c.b, c.a});
            }
            i.assign(data->triangles.begin(), data->triangles.end());
        }
        mesh = Kept(std::move(v), std::move(i));
    }
    // A file that failed to load is likewise remembered as null and not read again.
    return (_meshes[key] = std::move(mesh)).get();
}

}  // namespace hp::gl
