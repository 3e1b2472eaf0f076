/*
 * Builds triangle meshes for simple solids and flat sheets, in the mesh's local space around the
 * origin. A name picks fixed dimensions, while boxes and capsules can also be asked for by size.
 * Round shapes share one routine that stacks rings of vertices and closes both ends; the faces of
 * all shapes go through one winding rule. Output is appended to the caller's mesh, so indices
 * start from the vertex count found on entry.
 */
#include "host/physics/PrimitiveMeshes.h"

#include <cmath>
#include <utility>
#include <vector>

namespace hp {
namespace {

// Splits the quad along its a-c diagonal; both triangles keep the winding of the corner order, so
// passing the corners reversed would turn the face around.
void AddQuad(CollisionMesh& m, int a, int b, int c, int d) {
    // a-b-c-d go clockwise seen from the front.
    for (int i : {a, b, c, a, c, d}) m.triangles.push_back(i);
}

// A capsule or cylinder as rings of vertices along y, turned onto `axis` at the end.
void Lathe(CollisionMesh& m, int axis, float segHalf, float radius, int segments, bool flatEnds) {
    // Taken before any vertex is added: every ring index below is relative to it, which lets the
    // mesh already hold other geometry.
    const int base = static_cast<int>(m.vertices.size());
    const int rings = flatEnds ? 0 : segments / 2;  // rings per cap, poles excluded
    auto put = [&](float x, float y, float z) {
        Vec3 v{x, y, z};
        // Both turns are pure rotations, not mirrorings, so triangles wound for the y axis still
        // face outwards on x or z.
        if (axis == 0)
            v = {y, -x, z};
        else if (axis == 2)
            v = {x, -z, y};
        m.vertices.push_back(v);
    };
    std::vector<std::pair<float, float>> profile;  // (ring radius, height), bottom to top
    if (flatEnds) {
        profile = {{radius, -segHalf}, {radius, segHalf}};
    } else {
        for (int i = rings; i >= 1; --i) {
            // Dividing by rings + 1 stops short of the pole, which is added later as a single
            // vertex. With 24 segments there are 12 rings per cap, the outermost at 90 * 12 / 13,
            // about 83 degrees.
            float a = kPi * 0.5f * static_cast<float>(i) / static_cast<float>(rings + 1);
            profile.push_back({radius * std::cos(a), -segHalf - radius * std::sin(a)});
        }
        profile.push_back({radius, -segHalf});
        // With no straight part, the second ring would coincide with the first and the quads
        // between them would have no area.
        if (segHalf > 0) profile.push_back({radius, segHalf});  // a sphere has one middle ring
        for (int i = 1; i <= rings; ++i) {
            float a = kPi * 0.5f * static_cast<float>(i) / static_cast<float>(rings + 1);
            profile.push_back({radius * std::cos(a), segHalf + radius * std::sin(a)});
        }
    }
    // Every ring turns through the same angles: their sines and cosines once, not per ring.
    std::vector<std::pair<float, float>> turn(static_cast<size_t>(segments));
    for (int s = 0; s < segments; ++s) {
        float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        turn[static_cast<size_t>(s)] = {std::cos(a), std::sin(a)};
    }
    m.vertices.reserve(m.vertices.size() + profile.size() * turn.size() + 2);
    for (auto [r, y] : profile)
        for (auto [c, sn] : turn) put(r * c, y, r * sn);
    const int nr = static_cast<int>(profile.size());
    // Exact: nr - 1 bands of quads take 6 indices per segment, and the two end fans together take
    // 6 more.
    m.triangles.reserve(m.triangles.size() + static_cast<size_t>(segments) * static_cast<size_t>(6 * nr));
    for (int i = 0; i + 1 < nr; ++i)
        for (int s = 0; s < segments; ++s) {
            // The last segment wraps to vertex 0 of the ring, closing the seam without duplicate
            // vertices.
            int s1 = (s + 1) % segments;
            int a = base + i * segments + s, b = base + (i + 1) * segments + s;
            int c = base + (i + 1) * segments + s1, d = base + i * segments + s1;
            AddQuad(m, a, b, c, d);
        }
    // Ends: a pole (or the centre of a flat end) fanned to the last ring.
    const float endY = flatEnds ? segHalf : segHalf + radius;
    int bottom = static_cast<int>(m.vertices.size());
    put(0, -endY, 0);
    int top = static_cast<int>(m.vertices.size());
    put(0, endY, 0);
    for (int s = 0; s < segments; ++s) {
        int s1 = (s + 1) % segments;
        m.triangles.insert(m.triangles.end(), {bottom, base + s, base + s1});
        int last = base + (nr - 1) * segments;
        // The order is reversed from the bottom fan because this end faces the opposite way.
        m.triangles.insert(m.triangles.end(), {top, last + s1, last + s});
    }
}

}  // namespace

void PrimitiveMeshes::Box(Vec3 h, CollisionMesh& m) {
    const int b = static_cast<int>(m.vertices.size());
    m.vertices.reserve(m.vertices.size() + 8);
    m.triangles.reserve(m.triangles.size() + 36);
    // The bits of i choose the signs of x, y and z: corner 5 (binary 101) is +x, -y, +z. The face
    // lists below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        m.vertices.push_back({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
    AddQuad(m, b + 0, b + 2, b + 3, b + 1);  // -z
    AddQuad(m, b + 4, b + 5, b + 7, b + 6);  // +z
    AddQuad(m, b + 0, b + 4, b + 6, b + 2);  // -x
    AddQuad(m, b + 1, b + 3, b + 7, b + 5);  // +x
    AddQuad(m, b + 0, b + 1, b + 5, b + 4);  // -y
    AddQuad(m, b + 2, b + 6, b + 7, b + 3);  // +y
}

void PrimitiveMeshes::Capsule(int axis, float segHalf, float radius, int segments, CollisionMesh& m) {
    Lathe(m, axis, segHalf, radius, segments, false);
}

// Names match exactly, including case. An unknown name returns false and leaves the mesh as it
// was.
bool PrimitiveMeshes::Make(std::string_view name, CollisionMesh& m) {
    if (name == "cube") {
        Box({0.5f, 0.5f, 0.5f}, m);
    } else if (name == "plane") {
        // 10 x 10 cells like the drawn plane, so rays hit it where it is drawn.
        const int b = static_cast<int>(m.vertices.size());
        for (int z = 0; z <= 10; ++z)
            for (int x = 0; x <= 10; ++x)
                m.vertices.push_back({static_cast<float>(x) - 5.0f, 0.0f, static_cast<float>(z) - 5.0f});
        for (int z = 0; z < 10; ++z)
            for (int x = 0; x < 10; ++x) {
                // Rows hold 11 vertices for 10 cells, so a + 11 is the neighbour one step along z.
                // Cell x = 2, z = 1 starts at b + 13.
                int a = b + z * 11 + x;
                AddQuad(m, a, a + 11, a + 12, a + 1);
            }
    } else if (name == "quad") {
        const int b = static_cast<int>(m.vertices.size());
        m.vertices.insert(m.vertices.end(),
                          {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
        AddQuad(m, b, b + 1, b + 2, b + 3);
    } else if (name == "sphere") {
        Lathe(m, 1, 0.0f, 0.5f, 24, false);
    } else if (name == "capsule") {
        // Half the straight part plus the radius reaches 1 each way, so the capsule is 2 tall,
        // like the cylinder below.
        Lathe(m, 1, 0.5f, 0.5f, 24, false);
    } else if (name == "cylinder") {
        Lathe(m, 1, 1.0f, 0.5f, 24, true);
    } else {
        return false;
    }
    return true;
}

}  // namespace hp
