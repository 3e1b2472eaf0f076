/*
 * Loads glTF mesh files by name into vertex, normal, colour and triangle arrays and keeps the
 * results. Load builds a path and looks in the cache; for a new, acceptable name Read parses the
 * file, AddNode walks the nodes from the scene's roots down, and Reader copies the accessors out
 * as doubles. Errors travel up as text: a failed step gives up the whole file, and Load logs it
 * and stores the null result. Triangles hands the same data to collision, or passes names outside
 * "meshes/" on to PrimitiveMeshes.
 */
#include "platform/Meshes.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "host/physics/PrimitiveMeshes.h"
#include "host/scene/Runtime.h"
#include "platform/Device.h"

namespace hp {
namespace {

struct Cache {
    // By full path, failures included, so a broken file is reported once.
    std::unordered_map<std::string, std::shared_ptr<const MeshData>> files;
};
// A local static is built on first use, so the cache does not depend on the start-up order of
// other globals.
Cache& TheCache() {
    static Cache c;
    return c;
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A column-major 4x4 transform in glTF's own (right-handed) space.
struct Xform {
    // Element (row, column) is at m[column * 4 + row], so the translation sits in 12 to 14. The
    // default is the identity, which Read passes as the parent of the root nodes.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The product applies b first and then this one, which is why AddNode writes parent * node.
    Xform operator*(const Xform& b) const {
        Xform r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * b.m[c * 4 + k];
                r.m[c * 4 + row] = s;
            }
        return r;
    }
    // Pass w = 1 for a position and 0 for a direction, which leaves the translation out. `in` and
    // `out` must be different arrays, since out[0] is written before in[0] is read for the next
    // row.
    void Point(const double in[3], double out[3], double w) const {
        for (int row = 0; row < 3; ++row)
            out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * w;
    }
};

Xform NodeTransform(const tinygltf::Node& n) {
    Xform x;
    // A full matrix takes the place of the separate parts, and both are column-major, so it is
    // copied straight over. Without one, the missing parts default to no move, no turn and a scale
    // of 1.
    if (n.matrix.size() == 16) {
        for (int i = 0; i < 16; ++i) x.m[i] = n.matrix[static_cast<size_t>(i)];
        return x;
    }
    const double tx = n.translation.size() == 3 ? n.translation[0] : 0,
                 ty = n.translation.size() == 3 ? n.translation[1] : 0,
                 tz = n.translation.size() == 3 ? n.translation[2] : 0;
    double qx = 0, qy = 0, qz = 0, qw = 1;
    if (n.rotation.size() == 4)
        qx = n.rotation[0], qy = n.rotation[1], qz = n.rotation[2], qw = n.rotation[3];
    double sx = 1, sy = 1, sz = 1;
    if (n.scale.size() == 3) sx = n.scale[0], sy = n.scale[1], sz = n.scale[2];
    // The rotation of a unit quaternion, column by column. A quarter turn about z, (0, 0, 0.7071,
    // 0.7071), gives the first column (0, 1, 0): x turns into y.
    const double r[9] = {
        1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qz * qw),     2 * (qx * qz - qy * qw),
        2 * (qx * qy - qz * qw),     1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qx * qw),
        2 * (qx * qz + qy * qw),     2 * (qy * qz - qx * qw),     1 - 2 * (qx * qx + qy * qy)};
    const double s[3] = {sx, sy, sz};
    // Scaling whole columns puts the scale before the rotation, and the translation set below
    // comes last: a point is scaled, turned, then moved.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) x.m[c * 4 + row] = r[c * 3 + row] * s[c];
    x.m[12] = tx, x.m[13] = ty, x.m[14] = tz;
    return x;
}

// Reads accessors with every bound checked, so a damaged file is an error and not a wild read.
class Reader {
public:
    explicit Reader(const tinygltf::Model& m) : _m(m) {}
    std::string error;

    // `components` numbers of accessor `index`, element by element, as doubles (normalised
    // integers scaled to 0..1).
    bool Read(int index, int components, std::vector<double>& out, const char* what) {
        if (index < 0 || index >= static_cast<int>(_m.accessors.size())) return Fail(what, "has no accessor");
        const tinygltf::Accessor& a = _m.accessors[static_cast<size_t>(index)];
        const int have = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        // Three numbers are accepted where four are asked for, so that RGB colours can be read as
        // RGBA. An unknown element type has a count of -1 and fails here too.
        if (have != components && !(components == 4 && have == 3))
            return Fail(what, "has " + std::to_string(have) + " numbers an element, not " +
                                  std::to_string(components));
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        if (size <= 0) return Fail(what, "has an unknown number type");
        if (a.sparse.isSparse) return Fail(what, "is sparse (not read)");
        // The fourth number keeps this 1 when the file stores three, so an RGB colour comes out
        // opaque.
        out.assign(static_cast<size_t>(a.count) * static_cast<size_t>(components),
                   components == 4 ? 1.0 : 0.0);
        if (a.bufferView < 0) return true;  // all zero, as the format says
        if (a.bufferView >= static_cast<int>(_m.bufferViews.size()))
            return Fail(what, "names no buffer view");
        const tinygltf::BufferView& v = _m.bufferViews[static_cast<size_t>(a.bufferView)];
        if (v.buffer < 0 || v.buffer >= static_cast<int>(_m.buffers.size()))
            return Fail(what, "names no buffer");
        const std::vector<unsigned char>& data = _m.buffers[static_cast<size_t>(v.buffer)].data;
        const size_t elem = static_cast<size_t>(size) * static_cast<size_t>(have);
        // A stride of 0 means the elements are packed, so the step is the element's own size.
        const size_t stride = v.byteStride ? v.byteStride : elem;
        const size_t start = v.byteOffset + a.byteOffset;
        if (a.count > 0) {
            // The last element needs its own bytes and not a whole stride. Three float triples at
            // a stride of 24 end 24 * 2 + 12 = 60 bytes after the start, not 72.
            const size_t end = start + stride * (a.count - 1) + elem;
            if (end > v.byteOffset + v.byteLength || v.byteOffset + v.byteLength > data.size())
                return Fail(what, "reaches past the end of its buffer");
        }
        for (size_t i = 0; i < a.count; ++i) {
            const unsigned char* p = data.data() + start + stride * i;
            for (int k = 0; k < have; ++k) {
                double value = 0;
                const unsigned char* q = p + static_cast<size_t>(k * size);
                switch (a.componentType) {
                    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                        float f;
                        // Copied byte by byte because the data may not be aligned for a float; the
                        // wider integers below do the same.
                        std::memcpy(&f, q, 4);
                        value = f;
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                        value = *q / (a.normalized ? 255.0 : 1.0);
                        break;
                    case TINYGLTF_COMPONENT_TYPE_BYTE:
                        value = static_cast<signed char>(*q) / (a.normalized ? 127.0 : 1.0);
                        break;
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                        uint16_t u;
                        std::memcpy(&u, q, 2);
                        value = u / (a.normalized ? 65535.0 : 1.0);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_SHORT: {
                        int16_t s;
                        std::memcpy(&s, q, 2);
                        value = s / (a.normalized ? 32767.0 : 1.0);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                        uint32_t u;
                        std::memcpy(&u, q, 4);
                        // A double holds every 32-bit integer exactly, so large indices survive
                        // the trip.
                        value = u;
                        break;
                    }
                    // Reached by types that have a known size but are not read here, such as
                    // doubles, which pass the size check above.
                    default:
                        return Fail(what, "has an unknown number type");
                }
                // One NaN or infinity would spread through the transforms into the finished mesh,
                // so it fails the file here.
                if (!std::isfinite(value)) return Fail(what, "holds a number that is not finite");
                out[i * static_cast<size_t>(components) + static_cast<size_t>(k)] = value;
            }
        }
        return true;
    }

private:
    bool Fail(const char* what, const std::string& why) {
        error = std::string(what) + " " + why;
        return false;
    }
    const tinygltf::Model& _m;
};

// Adds the triangles of every mesh node below `node`, placed by the node's transforms and turned
// from glTF's right-handed space into ours (x mirrored, so the winding is swapped too).
bool AddNode(const tinygltf::Model& m, int node, const Xform& parent, int depth, MeshData& out,
             std::string& error) {
    // Checked before use because both the scene's roots and the child lists come from the file. On
    // failure `out` may already hold some parts; Read throws the whole mesh away then.
    if (node < 0 || node >= static_cast<int>(m.nodes.size())) {
        error = "a scene names node " + std::to_string(node) + ", which does not exist";
        return false;
    }
    // Roots start at depth 0, so 65 levels are allowed. A node that is its own descendant would
    // otherwise recurse until the stack ran out.
    if (depth > 64) {
        error = "its nodes nest too deep (a loop?)";
        return false;
    }
    const tinygltf::Node& n = m.nodes[static_cast<size_t>(node)];
    const Xform x = parent * NodeTransform(n);
    // A mesh of -1 passes: such a node draws nothing but still places its children.
    if (n.mesh >= static_cast<int>(m.meshes.size())) {
        error = "node " + std::to_string(node) + " names mesh " + std::to_string(n.mesh) +
                ", which does not exist";
        return false;
    }
    if (n.mesh >= 0) {
        Reader r(m);
        std::vector<double> pos, nor, col, idx;
        const tinygltf::Mesh& mesh = m.meshes[static_cast<size_t>(n.mesh)];
        for (size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
            const tinygltf::Primitive& p = mesh.primitives[pi];
            if (p.mode != TINYGLTF_MODE_TRIANGLES) continue;  // points and lines draw nothing here
            const std::string where = "mesh " + std::to_string(n.mesh) + " part " + std::to_string(pi) + ":";
            auto attr = [&](const char* name) {
                auto it = p.attributes.find(name);
                return it == p.attributes.end() ? -1 : it->second;
            };
            if (attr("POSITION") < 0) {
                error = where + " no POSITION";
                return false;
            }
            // The checks stop at the first failure, so r.error tells of that accessor. Normals,
            // colours and indices are optional and read only if the part names them.
            if (!r.Read(attr("POSITION"), 3, pos, "POSITION") ||
                (attr("NORMAL") >= 0 && !r.Read(attr("NORMAL"), 3, nor, "NORMAL")) ||
                (attr("COLOR_0") >= 0 && !r.Read(attr("COLOR_0"), 4, col, "COLOR_0")) ||
                (p.indices >= 0 && !r.Read(p.indices, 1, idx, "indices"))) {
                error = where + " " + r.error;
                return false;
            }
            const size_t count = pos.size() / 3;
            // Without indices the vertices are taken in file order, three to a triangle; making
            // the list 0, 1, 2... lets the rest treat both kinds alike.
            if (p.indices < 0) {
                idx.resize(count);
                for (size_t i = 0; i < count; ++i) idx[i] = static_cast<double>(i);
            }
            if (idx.size() % 3 != 0) {
                error = where + " its indices are not whole triangles";
                return false;
            }
            if (attr("NORMAL") >= 0 && nor.size() != pos.size()) {
                error = where + " NORMAL and POSITION differ in count";
                return false;
            }
            // Parts without colours become opaque white, so the colour array stays as long as the
            // vertex array and the tint alone decides the colour.
            if (attr("COLOR_0") < 0) col.assign(count * 4, 1.0);
            if (col.size() != count * 4) {
                error = where + " COLOR_0 and POSITION differ in count";
                return false;
            }
            // The material's base colour is multiplied into the vertex colours. A missing or
            // unknown material leaves it at 1, which changes nothing.
            double tint[4] = {1, 1, 1, 1};
            if (p.material >= 0 && p.material < static_cast<int>(m.materials.size())) {
                const auto& f =
                    m.materials[static_cast<size_t>(p.material)].pbrMetallicRoughness.baseColorFactor;
                if (f.size() == 4)
                    for (int k = 0; k < 4; ++k) tint[k] = f[static_cast<size_t>(k)];
            }
            // The indices of a part count from its own first vertex. Taken before the vertices are
            // added, this shifts them into the shared array: index 5 of a part that starts at 100
            // becomes 105.
            const int base = static_cast<int>(out.vertices.size());
            // Normals go through the inverse transpose; for the rotations and scales of a mesh
            // file's nodes the transform with its scale divided out twice does it.
            Xform nx = x;
            for (size_t c = 0; c < 3; ++c) {
                // The squared length of a column is its scale squared. For a scale of 2, (2, 0, 0)
                // is divided by 4 to (0.5, 0, 0), which is the inverse scale normals need. A
                // column of zeros is divided by 1 to avoid a division by zero.
                const double len2 = nx.m[c * 4] * nx.m[c * 4] + nx.m[c * 4 + 1] * nx.m[c * 4 + 1] +
                                    nx.m[c * 4 + 2] * nx.m[c * 4 + 2];
                for (size_t row = 0; row < 3; ++row) nx.m[c * 4 + row] /= len2 > 0 ? len2 : 1;
            }
            for (size_t i = 0; i < count; ++i) {
                double w[3];
                x.Point(&pos[i * 3], w, 1);
                out.vertices.push_back(
                    {static_cast<float>(-w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])});
                if (!nor.empty()) {
                    nx.Point(&nor[i * 3], w, 0);
                    out.normals.push_back(
                        Vec3{static_cast<float>(-w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])}
                            .Normalized());
                }
                const double* c = &col[i * 4];
                out.colors.push_back({static_cast<float>(c[0] * tint[0]), static_cast<float>(c[1] * tint[1]),
                                      static_cast<float>(c[2] * tint[2]),
                                      static_cast<float>(c[3] * tint[3])});
            }
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                // The second and third corners trade places: mirroring x turns each triangle over,
                // and indices 0, 1, 2 stored as 0, 2, 1 turn it back.
                for (size_t k : {t, t + 2, t + 1}) {
                    // Compared as doubles before the cast, so a large index cannot wrap around
                    // into the valid range.
                    if (idx[k] < 0 || idx[k] >= static_cast<double>(count)) {
                        error = where + " index " + std::to_string(static_cast<long long>(idx[k])) +
                                " is past its " + std::to_string(count) + " vertices";
                        return false;
                    }
                    out.triangles.push_back(base + static_cast<int>(idx[k]));
                }
            }
        }
    }
    // Children start from x, which already includes the parents' transforms.
    for (int child : n.children)
        if (!AddNode(m, child, x, depth + 1, out, error)) return false;
    return true;
}

// Images are not drawn from mesh files (materials come from the renderer), so none are decoded.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    // Has to report success: false would make the loader fail the file over a picture that is not
    // needed.
    return true;
}

// Returns a finished mesh, or null with `error` filled in.
std::shared_ptr<const MeshData> Read(const std::string& path, std::string& error) {
    std::error_code ec;
    // With the error code a path that cannot be examined counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no such file";
        return nullptr;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    try {
        ok = EndsWith(path, ".glb") ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
                                    : loader.LoadASCIIFromFile(&model, &err, &warn, path);
    } catch (const std::exception& e) { err = e.what(); }
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        // Keeps the warning on one line: "a\nb\n" becomes "a;b".
        for (char& c : err)
            if (c == '\n') c = ';';
        error = err.empty() ? "not a glTF file" : err;
        return nullptr;
    }
    auto data = std::make_shared<MeshData>();
    std::vector<int> roots;
    if (!model.scenes.empty()) {
        // A default scene that is unset or out of range falls back to the first one.
        const int s = model.defaultScene >= 0 && model.defaultScene < static_cast<int>(model.scenes.size())
                          ? model.defaultScene
                          : 0;
        roots = model.scenes[static_cast<size_t>(s)].nodes;
    } else {
        for (int i = 0; i < static_cast<int>(model.nodes.size()); ++i) roots.push_back(i);
    }
    for (int r : roots)
        if (!AddNode(model, r, Xform{}, 0, *data, error)) return nullptr;
    // A file with only points, lines or empty nodes parses well but leaves nothing to draw, so it
    // counts as a failure.
    if (data->triangles.empty()) {
        error = "holds no triangles";
        return nullptr;
    }
    // Normals belong to vertices by position in the array. If the counts differ that match is
    // lost, so all of them are dropped.
    if (data->normals.size() != data->vertices.size()) data->normals.clear();
    return data;
}

}  // namespace

bool Meshes::IsFile(std::string_view name) { return name.starts_with("meshes/"); }

// Returns null for a name outside "meshes/", without a warning, and for a file that fails. The
// result is shared with the cache and read-only.
std::shared_ptr<const MeshData> Meshes::Load(std::string_view name) {
    if (!IsFile(name)) return nullptr;
    Runtime* rt = Runtime::Current();
    // Without a running Runtime the path starts from the working directory.
    const std::string dir = rt ? rt->Options().contentDir : std::string(".");
    const std::string path = dir + "/" + std::string(name);
    Cache& cache = TheCache();
    // A stored null is returned as well, so a failed file is neither read nor reported again until
    // ClearCache.
    if (auto it = cache.files.find(path); it != cache.files.end()) return it->second;
    std::string error;
    std::shared_ptr<const MeshData> mesh;
    // Only files inside the content folder's meshes are read.
    if (name.find("..") != std::string_view::npos || name.find('\\') != std::string_view::npos)
        error = "a mesh name may not leave the meshes folder";
    else if (!EndsWith(name, ".gltf") && !EndsWith(name, ".glb"))
        error = "not a .gltf or .glb file";
    else
        mesh = Read(path, error);
    if (!mesh)
        Debug::LogWarning("mesh " + std::string(name) + " (" + path + "): " + error +
                          "; drawn as a stand-in");
    // Rejected names are stored like broken files, so asking for one every frame still warns once.
    cache.files.emplace(path, mesh);
    return mesh;
}

// Copies the arrays, so the caller may change its own without touching the cached mesh. If a file
// cannot be loaded, `out` is left as it was.
bool Meshes::Triangles(std::string_view name, CollisionMesh& out) {
    if (!IsFile(name)) return PrimitiveMeshes::Make(name, out);
    auto mesh = Load(name);
    if (!mesh) return false;
    out.vertices = mesh->vertices;
    out.triangles = mesh->triangles;
    return true;
}

// Meshes already handed out live on through their shared pointers. The next Load reads from disk
// again, which picks up changed files and gives failed ones another try.
void Meshes::ClearCache() { TheCache().files.clear(); }

}  // namespace hp
