#pragma once
// Meshes on the GPU: the built-in primitives by name (the same shapes the physics uses for
// them), and meshes built from triangle lists (static batches, collision meshes).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/render/gl/GlApi.h"
#include "platform/Math.h"

namespace hp::gl {

// Position, normal, uv and colour per vertex.
struct Vertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    float r, g, b, a;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    Vec3 boundsMin, boundsMax;
    // A copy kept for merging into static batches (primitives only).
    std::vector<Vertex> cpuVertices;
    std::vector<uint32_t> cpuIndices;
    ~GpuMesh();
    // Replaces the contents (the buffers are made on first use).
    void Upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                bool stream = false);
};

// Turns a triangle list (front faces (b - a) x (c - a) outward) into drawable vertices: face
// normals smoothed across edges flatter than 60 degrees, uvs projected along the dominant axis,
// white colour (or `colors`, one a position).
void BuildVertices(const std::vector<Vec3>& positions, const std::vector<int>& triangles,
                   std::vector<Vertex>& out, std::vector<uint32_t>& indices,
                   const std::vector<Color>* colors = nullptr);

class MeshLibrary {
public:
    // A primitive by name ("cube", "sphere", "capsule", "cylinder", "plane", "quad"); none for
    // an unknown name.
    const GpuMesh* Primitive(std::string_view name);
    // A primitive or a mesh file (Meshes); none for an unknown name or a file that cannot be read.
    const GpuMesh* Get(std::string_view name);

private:
    static std::unique_ptr<GpuMesh> Kept(std::vector<Vertex> v, std::vector<uint32_t> i);
    std::unordered_map<std::string, std::unique_ptr<GpuMesh>> _meshes;
};

}  // namespace hp::gl
