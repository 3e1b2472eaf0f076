#pragma once
// Triangle meshes by name, one source for drawing and physics: the built-in primitives
// ("cube", "sphere", ...) and mesh files in the content folder ("meshes/launch.gltf", glTF 2.0,
// text or binary). A file is read once per run and shared by everything that names it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Physics.h"

namespace hp {

// A mesh in the engine's space (y up, z forward, x right); front faces wind (b - a) x (c - a)
// outward, as the primitives do.
struct MeshData {
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;   // one a vertex, or empty (the drawer smooths face normals)
    std::vector<Color> colors;   // one a vertex (the file's vertex colours times its materials' colour)
    std::vector<int> triangles;  // three vertex indices a triangle
};

struct Meshes {
    // Whether the name is of a file (under "meshes/") rather than a primitive.
    static bool IsFile(std::string_view name);
    // The mesh of a file. A missing or broken file gives none, after one warning naming the file
    // and what is wrong with it (only once a run, however often it is asked for).
    static std::shared_ptr<const MeshData> Load(std::string_view name);
    // The triangles of a primitive or a file; false (and `out` untouched) when there are none.
    static bool Triangles(std::string_view name, CollisionMesh& out);
    // Forgets the files read (for tools and tests that rewrite them).
    static void ClearCache();
};

}  // namespace hp
