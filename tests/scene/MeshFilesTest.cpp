// Mesh files: read into the engine's space through their node transforms, damaged ones refused
// with one line that says what is wrong, and the shipped hulls closed and facing out, so the
// boats that float on them get the lift their shape gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

#include "boats/FloatingGameEntityRealist.h"
#include "platform/Device.h"
#include "platform/Floating.h"
#include "platform/Meshes.h"
#include "platform/Rendering.h"
#include "support/SceneFixture.h"
#include "unit/TempDir.h"

namespace hp::test {
namespace {

// A glTF file of one triangle (0,0,0) (1,0,0) (0,1,0), counter-clockwise seen from +z, with
// vertex colours; `patch` edits the text before it is written (to damage it).
std::string Triangle(const std::string& nodes, std::string (*patch)(std::string) = nullptr) {
    std::vector<uint8_t> bin;
    auto put = [&](const void* p, size_t n) {
        bin.insert(bin.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint8_t col[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    const uint16_t idx[3] = {0, 1, 2};
    put(pos, sizeof pos);  // bytes 0..35
    put(col, sizeof col);  // 36..47
    put(idx, sizeof idx);  // 48..53
    std::string text = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": )" + nodes +
                       R"(,
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "COLOR_0": 1}, "indices": 2, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.5, 1, 1, 1]}}],
        "accessors": [
          {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
          {"bufferView": 1, "componentType": 5121, "normalized": true, "count": 3, "type": "VEC4"},
          {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 12},
                        {"buffer": 0, "byteOffset": 48, "byteLength": 6}],
        "buffers": [{"byteLength": 54, "uri": "data:application/octet-stream;base64,)";
    text += Base64::Encode(bin) + "\"}]}";
    return patch ? patch(text) : text;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

class MeshFiles : public SceneFixture {
protected:
    MeshFiles() {
        std::filesystem::create_directories(_dir / "meshes");
        _options.contentDir = _dir.Path().string();
    }
    void SetUp() override {
        SceneFixture::SetUp();
        Meshes::ClearCache();
    }
    void TearDown() override {
        Meshes::ClearCache();
        SceneFixture::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        TempDir::Write(_dir / "meshes" / name, text);
    }
    TempDir _dir;
};

TEST_F(MeshFiles, AFileIsReadThroughItsNodesIntoTheEnginesSpace) {
    // The mesh turned 90 degrees about y (its +z face to glTF's +x, which is our left) and moved
    // 2 m forward by its parent.
    Write("tri.gltf", Triangle(R"([{"translation": [0, 0, 2], "children": [1]},
                                   {"rotation": [0, 0.70710678, 0, 0.70710678], "mesh": 0}])"));
    auto m = Meshes::Load("meshes/tri.gltf");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->triangles.size(), 3u);
    auto v = [&](int k) { return m->vertices[static_cast<size_t>(m->triangles[static_cast<size_t>(k)])]; };
    // The corners are (0,0,2), (0,0,1) and (0,1,2) in some order; the front faces left (-x).
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(v(k).x, 0, 1e-5f);
        EXPECT_GE(v(k).z, 1 - 1e-5f);
    }
    const Vec3 n = Vec3::Cross(v(1) - v(0), v(2) - v(0)).Normalized();
    EXPECT_NEAR(n.x, -1, 1e-5f) << "front faces keep facing the same way in the world";
    // Vertex colours (bytes, normalised) times the material's colour.
    ASSERT_EQ(m->colors.size(), 3u);
    EXPECT_NEAR(m->colors[0].r, 0.5f, 1e-3f);
    EXPECT_NEAR(m->colors[1].g, 1, 1e-3f);
    EXPECT_EQ(m->colors[0].g, 0);
    // Cached: the same mesh again, and the renderer's triangles are the file's.
    EXPECT_EQ(Meshes::Load("meshes/tri.gltf"), m);
    Load(
        R"({"objects": [{"name": "Tri", "components": [{"type": "MeshRenderer", "mesh": "meshes/tri.gltf"}]}]})");
    CollisionMesh tris;
    ASSERT_TRUE(Obj("/Tri")->GetComponent<MeshRenderer>()->Triangles(tris));
    EXPECT_EQ(tris.triangles, m->triangles);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(MeshFiles, ABrokenOrMissingFileIsReportedOnceAndGivesNoTriangles) {
    const std::string nodes = R"([{"mesh": 0}])";
    struct Case {
        const char* name;
        std::string text;  // empty: not written
        const char* says;
    } cases[] = {
        {"missing.gltf", "", "no such file"},
        {"garbage.gltf", "{ this is not json", "garbage.gltf"},
        {"offset.gltf",
         Triangle(nodes,
                  [](std::string s) {
                      return Replace(s, "\"count\": 3, \"type\": \"SCALAR\"",
                                     "\"count\": 3, \"type\": \"SCALAR\", \"byteOffset\": 2");
                  }),
         "reaches past the end"},
        {"count.gltf",
         Triangle(nodes,
                  [](std::string s) {
                      return Replace(s, "\"count\": 3, \"type\": \"VEC3\"",
                                     "\"count\": 300, \"type\": \"VEC3\"");
                  }),
         "reaches past the end"},
        // The indices read from the colour bytes: 255 and more, past the three corners.
        {"index.gltf",
         Triangle(nodes,
                  [](std::string s) {
                      return Replace(s, "\"bufferView\": 2, \"componentType\": 5123",
                                     "\"bufferView\": 1, \"componentType\": 5123");
                  }),
         "past its 3 vertices"},
        {"lines.gltf",
         Triangle(
             nodes,
             [](std::string s) { return Replace(s, "\"material\": 0", "\"material\": 0, \"mode\": 1"); }),
         "holds no triangles"},
        {"node.gltf", Triangle(R"([{"mesh": 4}])"), "does not exist"},
        {"../escape.gltf", "", "may not leave"},
        {"notes.txt", "", "not a .gltf"},
    };
    for (const Case& c : cases) {
        if (!c.text.empty()) Write(c.name, c.text);
        const std::string name = std::string("meshes/") + c.name;
        ClearTrace();
        EXPECT_FALSE(Meshes::Load(name)) << c.name;
        CollisionMesh out;
        EXPECT_FALSE(Meshes::Triangles(name, out)) << c.name;
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u) << c.name << ": one line, however often it is asked for";
        EXPECT_NE(logs[0].find(name), std::string::npos) << logs[0];
        EXPECT_NE(logs[0].find(c.says), std::string::npos) << logs[0];
    }
}

// The hulls the game ships: every edge met once each way (closed) and the volume positive (facing
// out) in the engine's space, which is what the buoyancy solver needs of a hull.
using ShippedMeshes = SceneFixture;

TEST_F(ShippedMeshes, HullsAreClosedAndFaceOutward) {
    int files = 0;
    for (const auto& f :
         std::filesystem::directory_iterator(std::filesystem::path(HP_CONTENT_DIR) / "meshes")) {
        const std::string name = "meshes/" + f.path().filename().string();
        auto m = Meshes::Load(name);
        ASSERT_TRUE(m) << name;
        ++files;
        auto key = [](Vec3 p) {
            return std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
        };
        std::map<std::pair<decltype(key({})), decltype(key({}))>, int> edges;
        double volume = 0;
        for (size_t t = 0; t < m->triangles.size(); t += 3) {
            const Vec3 v[3] = {m->vertices[static_cast<size_t>(m->triangles[t])],
                               m->vertices[static_cast<size_t>(m->triangles[t + 1])],
                               m->vertices[static_cast<size_t>(m->triangles[t + 2])]};
            volume += Vec3::Dot(v[0], Vec3::Cross(v[1], v[2])) / 6.0;
            for (int k = 0; k < 3; ++k) {
                ++edges[{key(v[k]), key(v[(k + 1) % 3])}];
                --edges[{key(v[(k + 1) % 3]), key(v[k])}];
            }
        }
        int open = 0;
        for (const auto& [e, n] : edges) open += n != 0;
        EXPECT_EQ(open, 0) << name;
        EXPECT_GT(volume, 0.5) << name << " faces outward";
    }
    EXPECT_GE(files, 3);
}

// A launch of 3 t on its file hull settles upright at a draft its shape gives: keel under, deck
// over the water, and still on a calm sea.
TEST_F(ShippedMeshes, TheLaunchFloatsOnItsFileHull) {
    Load(R"({"objects": [{"name": "Sea", "components": [{"type": "Ocean"}]},
        {"name": "Launch", "position": [0, 0.5, 0], "components": [
            {"type": "Rigidbody", "mass": 3000, "angularDrag": 0.5},
            {"type": "FloatingGameEntityRealist", "centerOfMass": [0, -0.2, 0]}],
         "children": [{"name": "Hull", "components": [{"type": "MeshRenderer", "mesh": "meshes/launch.gltf"}]}]}]})");
    SceneObject* boat = Obj("/Launch");
    ASSERT_TRUE(boat);
    auto* body = boat->GetComponent<FloatingGameEntityRealist>();
    auto file = Meshes::Load("meshes/launch.gltf");
    ASSERT_TRUE(file);
    EXPECT_EQ(body->_triangles.indices.size(), file->triangles.size()) << "it floats on the drawn triangles";
    StepSeconds(20);
    const float y = boat->Position().y;
    StepSeconds(1);
    EXPECT_NEAR(boat->Position().y, y, 0.005f) << "settled";
    EXPECT_GT(boat->Up().y, 0.99f);
    // The keel is 0.55 m under the middle and the deck aft 0.45 m over it.
    EXPECT_GT(y, -0.45f + 0.05f);
    EXPECT_LT(y, 0.55f - 0.05f);
    EXPECT_GT(body->nbrDry, 0u);
    EXPECT_GT(body->nbrWet, 0u);
}

}  // namespace
}  // namespace hp::test
