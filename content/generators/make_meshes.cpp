// Makes the boats' meshes from code, as glTF 2.0 files (one .gltf each, its buffer inside as
// Base64): the police launch the player steers, a dinghy, a fishing boat and a barge. Hulls are
// lofted through cross sections from the stern to the bow and closed by a deck and end caps, so
// the same triangles both draw the boat and float it (the buoyancy solver needs a closed,
// outward-facing surface; the generator refuses to write one that is not). Superstructures are
// closed boxes of their own. Each part has its own material, whose colour the game multiplies into
// the renderer's material. The same files come out on every run.
//
//   build/default/make_meshes content/meshes
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct P {
    double x, y, z;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P Cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Part {
    int material;
    std::vector<P> verts;
    std::vector<uint32_t> tris;
    uint32_t Add(P p) {
        verts.push_back(p);
        return static_cast<uint32_t>(verts.size() - 1);
    }
    // Skips slivers, which have no facing to push on.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        const P n = Cross(verts[b] - verts[a], verts[c] - verts[a]);
        if (Dot(n, n) < 1e-12) return;
        tris.insert(tris.end(), {a, b, c});
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
};

struct Material {
    std::string name;
    double r, g, b;
};

struct Model {
    std::string name;
    std::vector<Material> materials;
    std::vector<Part> parts;
    int Mat(const std::string& n, double r, double g, double b) {
        materials.push_back({n, r, g, b});
        return static_cast<int>(materials.size() - 1);
    }
    Part& NewPart(int material) {
        parts.push_back({material, {}, {}});
        return parts.back();
    }
};

// A box of 8 corners (bottom four then top four, each counter-clockwise seen from above in
// glTF's space: -x-z, -x+z, +x+z, +x-z), so tapered and slanted blocks come from one helper.
void Block(Model& m, int material, const P c[8]) {
    Part& p = m.NewPart(material);
    // Faces as duplicated corners, so every face shades flat.
    auto face = [&](int a, int b, int cc, int d) {
        const uint32_t i = p.Add(c[a]), j = p.Add(c[b]), k = p.Add(c[cc]), l = p.Add(c[d]);
        p.Quad(i, j, k, l);
    };
    face(0, 3, 2, 1);  // bottom
    face(4, 5, 6, 7);  // top
    face(0, 1, 5, 4);  // -x side
    face(2, 3, 7, 6);  // +x side
    face(1, 2, 6, 5);  // +z end
    face(3, 0, 4, 7);  // -z end
}

void Box(Model& m, int material, P lo, P hi) {
    const P c[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z},
                    {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}};
    Block(m, material, c);
}

// A wheelhouse: a box whose front (+z) top edge is set back by `rake`, for a sloped windscreen.
void House(Model& m, int material, P lo, P hi, double rake) {
    const P c[8] = {{lo.x, lo.y, lo.z},        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                    {hi.x, lo.y, lo.z},        {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z - rake},
                    {hi.x, hi.y, hi.z - rake}, {hi.x, hi.y, lo.z}};
    Block(m, material, c);
}

// A vertical round post of `sides` faces.
void Post(Model& m, int material, P base, double radius, double height, int sides) {
    Part& p = m.NewPart(material);
    std::vector<uint32_t> lo, hi;
    for (int i = 0; i < sides; ++i) {
        const double a = 2 * M_PI * i / sides;
        lo.push_back(p.Add({base.x + radius * std::cos(a), base.y, base.z + radius * std::sin(a)}));
        hi.push_back(p.Add({base.x + radius * std::cos(a), base.y + height, base.z + radius * std::sin(a)}));
    }
    const uint32_t cb = p.Add(base), ct = p.Add({base.x, base.y + height, base.z});
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        p.Quad(lo[static_cast<size_t>(i)], hi[static_cast<size_t>(i)], hi[static_cast<size_t>(j)],
               lo[static_cast<size_t>(j)]);
        p.Tri(cb, lo[static_cast<size_t>(i)], lo[static_cast<size_t>(j)]);
        p.Tri(ct, hi[static_cast<size_t>(j)], hi[static_cast<size_t>(i)]);
    }
}

// A hull's shape: for a point t along it (0 the transom, 1 the bow), the half section from the
// keel up one side to the gunwale, as (x >= 0, y) pairs at z.
struct Section {
    double z;
    std::vector<std::pair<double, double>> half;  // keel first (x = 0), gunwale last
};

// Lofts the sections into a closed hull: the sides below `bottomUpTo` (an index into the half
// section) in the bottom paint, the rest in the topside paint, the deck across the gunwales,
// transom and stem caps in the topside paint.
void Hull(Model& m, const std::vector<Section>& sections, size_t bottomUpTo, int bottom, int topside,
          int deck) {
    const size_t n = sections.front().half.size();
    // The ring of a section: keel, the +x side up, then the -x side down (keel shared).
    auto ring = [&](const Section& s) {
        std::vector<P> r;
        r.push_back({0, s.half[0].second, s.z});
        for (size_t k = 1; k < n; ++k) r.push_back({s.half[k].first, s.half[k].second, s.z});
        for (size_t k = n - 1; k >= 1; --k) r.push_back({-s.half[k].first, s.half[k].second, s.z});
        return r;
    };
    const size_t ringSize = 2 * n - 1;
    // Which paint the strip from ring point j to j + 1 gets.
    auto paintOf = [&](size_t j) {
        if (j == n - 1) return deck;                         // +x gunwale to -x gunwale
        const size_t up = j < n - 1 ? j + 1 : ringSize - j;  // height index of the strip's upper end
        return up <= bottomUpTo ? bottom : topside;
    };
    std::map<int, size_t> partOf;
    for (int paint : {bottom, topside, deck}) {
        if (partOf.count(paint)) continue;
        m.NewPart(paint);
        partOf[paint] = m.parts.size() - 1;
    }
    // Each part keeps its own copy of the ring points it uses.
    std::map<std::tuple<size_t, size_t, size_t>, uint32_t> index;  // (part, section, ring point)
    std::vector<std::vector<P>> rings;
    for (const Section& s : sections) rings.push_back(ring(s));
    auto at = [&](size_t part, size_t s, size_t j) {
        auto key = std::make_tuple(part, s, j % ringSize);
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        const uint32_t i = m.parts[part].Add(rings[s][j % ringSize]);
        index.emplace(key, i);
        return i;
    };
    for (size_t s = 0; s + 1 < sections.size(); ++s)
        for (size_t j = 0; j < ringSize; ++j) {
            const size_t part = partOf[paintOf(j)];
            // Corners are added as first met, so they are taken in a fixed order (last to first,
            // the order the shipped meshes were written in), not left to the compiler.
            const uint32_t d = at(part, s + 1, j), c = at(part, s + 1, j + 1), b = at(part, s, j + 1),
                           a = at(part, s, j);
            m.parts[part].Quad(a, b, c, d);
        }
    // The ends, fanned from their middle.
    for (size_t s : {size_t{0}, sections.size() - 1}) {
        const size_t part = partOf[topside];
        P mid{0, 0, sections[s].z};
        for (const P& q : rings[s]) mid.y += q.y / static_cast<double>(ringSize);
        const uint32_t c = m.parts[part].Add(mid);
        for (size_t j = 0; j < ringSize; ++j) {
            // As above: the corner named last is taken first.
            if (s == 0) {
                const uint32_t here = at(part, s, j), next = at(part, s, j + 1);
                m.parts[part].Tri(c, next, here);
            } else {
                const uint32_t next = at(part, s, j + 1), here = at(part, s, j);
                m.parts[part].Tri(c, here, next);
            }
        }
    }
}

// Every edge of the whole model (corners welded by position) must be met once each way and the
// volume must be positive, or the buoyancy solver would push the wrong way or leak.
bool CheckClosed(const Model& m, std::string& why) {
    auto key = [](P p) {
        return std::make_tuple(std::llround(p.x * 1e5), std::llround(p.y * 1e5), std::llround(p.z * 1e5));
    };
    using K = decltype(key(P{}));
    std::map<std::pair<K, K>, int> edges;
    double volume = 0;
    for (const Part& part : m.parts) {
        double partVolume = 0;
        for (size_t t = 0; t < part.tris.size(); t += 3) {
            const P a = part.verts[part.tris[t]], b = part.verts[part.tris[t + 1]],
                    c = part.verts[part.tris[t + 2]];
            partVolume += Dot(a, Cross(b, c)) / 6;
            const P v[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                const K from = key(v[k]), to = key(v[(k + 1) % 3]);
                ++edges[{from, to}];
                --edges[{to, from}];
            }
        }
        volume += partVolume;
    }
    for (const auto& [e, count] : edges)
        if (count != 0) {
            why = "an edge is not met once each way (the surface is open or turned)";
            return false;
        }
    if (volume <= 0) {
        why = "the surface faces inward";
        return false;
    }
    return true;
}

std::string Base64(const std::vector<uint8_t>& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = (uint32_t{in[i]} << 16) | (i + 1 < in.size() ? uint32_t{in[i + 1]} << 8 : 0) |
                           (i + 2 < in.size() ? uint32_t{in[i + 2]} : 0);
        out += k[(n >> 18) & 63];
        out += k[(n >> 12) & 63];
        out += i + 1 < in.size() ? k[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? k[n & 63] : '=';
    }
    return out;
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    std::string s = b;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

bool Write(const Model& m, const std::string& dir) {
    std::string why;
    if (!CheckClosed(m, why)) {
        std::fprintf(stderr, "make_meshes: %s: %s\n", m.name.c_str(), why.c_str());
        return false;
    }
    std::vector<uint8_t> bin;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bin.insert(bin.end(), b, b + n);
    };
    std::string views, accessors, primitives;
    int view = 0;
    for (size_t pi = 0; pi < m.parts.size(); ++pi) {
        const Part& p = m.parts[pi];
        P lo = p.verts[0], hi = p.verts[0];
        const size_t posAt = bin.size();
        for (const P& v : p.verts) {
            const float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
            put(f, sizeof f);
            lo = {std::min(lo.x, double{f[0]}), std::min(lo.y, double{f[1]}), std::min(lo.z, double{f[2]})};
            hi = {std::max(hi.x, double{f[0]}), std::max(hi.y, double{f[1]}), std::max(hi.z, double{f[2]})};
        }
        const size_t posLen = bin.size() - posAt;
        const size_t idxAt = bin.size();
        for (uint32_t i : p.tris) {
            const uint16_t s = static_cast<uint16_t>(i);
            put(&s, 2);
        }
        const size_t idxLen = bin.size() - idxAt;
        while (bin.size() % 4) bin.push_back(0);
        if (!views.empty()) views += ",\n    ";
        views += "{\"buffer\": 0, \"byteOffset\": " + std::to_string(posAt) +
                 ", \"byteLength\": " + std::to_string(posLen) +
                 ", \"target\": 34962},\n    {\"buffer\": 0, \"byteOffset\": " + std::to_string(idxAt) +
                 ", \"byteLength\": " + std::to_string(idxLen) + ", \"target\": 34963}";
        if (!accessors.empty()) accessors += ",\n    ";
        accessors += "{\"bufferView\": " + std::to_string(view) +
                     ", \"componentType\": 5126, \"count\": " + std::to_string(p.verts.size()) +
                     ", \"type\": \"VEC3\", \"min\": [" + Num(lo.x) + ", " + Num(lo.y) + ", " + Num(lo.z) +
                     "], \"max\": [" + Num(hi.x) + ", " + Num(hi.y) + ", " + Num(hi.z) +
                     "]},\n    {\"bufferView\": " + std::to_string(view + 1) +
                     ", \"componentType\": 5123, \"count\": " + std::to_string(p.tris.size()) +
                     ", \"type\": \"SCALAR\"}";
        if (!primitives.empty()) primitives += ",\n        ";
        primitives += "{\"attributes\": {\"POSITION\": " + std::to_string(view) +
                      "}, \"indices\": " + std::to_string(view + 1) +
                      ", \"material\": " + std::to_string(p.material) + "}";
        view += 2;
        if (p.verts.size() > 65535) {
            std::fprintf(stderr, "make_meshes: %s: a part has too many corners\n", m.name.c_str());
            return false;
        }
    }
    std::string materials;
    for (const Material& mat : m.materials) {
        if (!materials.empty()) materials += ",\n    ";
        materials += "{\"name\": \"" + mat.name + "\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [" +
                     Num(mat.r) + ", " + Num(mat.g) + ", " + Num(mat.b) +
                     ", 1], \"metallicFactor\": 0, \"roughnessFactor\": 0.8}}";
    }
    std::string text =
        "{\n  \"asset\": {\"version\": \"2.0\", \"generator\": \"Harbor Patrol make_meshes\"},\n";
    text += "  \"scene\": 0,\n  \"scenes\": [{\"nodes\": [0]}],\n";
    text += "  \"nodes\": [{\"name\": \"" + m.name + "\", \"mesh\": 0}],\n";
    text +=
        "  \"meshes\": [{\"name\": \"" + m.name + "\", \"primitives\": [\n        " + primitives + "]}],\n";
    text += "  \"materials\": [\n    " + materials + "],\n";
    text += "  \"accessors\": [\n    " + accessors + "],\n";
    text += "  \"bufferViews\": [\n    " + views + "],\n";
    text += "  \"buffers\": [{\"byteLength\": " + std::to_string(bin.size()) +
            ", \"uri\": \"data:application/octet-stream;base64," + Base64(bin) + "\"}]\n}\n";
    const std::string path = dir + "/" + m.name + ".gltf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_meshes: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

// A planing hull: V bottom with hard chines, flared topsides, a sheer rising to the bow and a
// fine entry. Stations from the transom (z = -length / 2) to the stem.
std::vector<Section> PlaningHull(double length, double beam, double keelY, double sheerAft, double sheerBow,
                                 double deadrise, int stations) {
    std::vector<Section> out;
    for (int i = 0; i <= stations; ++i) {
        const double t = static_cast<double>(i) / stations;
        const double z = -length / 2 + length * t;
        // Full beam aft, narrowing over the front 45 % to a sharp stem.
        const double fore = std::max(0.0, (t - 0.55) / 0.45);
        const double hb =
            beam / 2 * std::max(0.03, std::sqrt(std::max(0.0, 1 - fore * fore)) * (1 - 0.08 * t));
        // The keel sweeps up into the stem at the bow.
        const double keel = keelY + (sheerBow - 0.25 - keelY) * std::pow(fore, 2.2);
        const double sheer = sheerAft + (sheerBow - sheerAft) * Smooth(t);
        const double chineY = std::min(sheer - 0.05, keel + deadrise * (1 + 1.5 * fore) * hb);
        Section s{z, {}};
        s.half.push_back({0, keel});
        s.half.push_back({hb * 0.45, keel + (chineY - keel) * 0.4});
        s.half.push_back({hb * 0.86, chineY});
        s.half.push_back({hb * 0.93, chineY + (sheer - chineY) * 0.45});
        s.half.push_back({hb, sheer});
        out.push_back(s);
    }
    return out;
}

Model Launch() {
    Model m{"launch", {}, {}};
    const int bottom = m.Mat("antifouling", 0.55, 0.12, 0.1);
    const int topside = m.Mat("hull", 0.93, 0.94, 0.95);
    const int deck = m.Mat("deck", 0.45, 0.47, 0.5);
    const int stripe = m.Mat("police_blue", 0.08, 0.2, 0.62);
    const int house = m.Mat("cabin", 0.95, 0.95, 0.96);
    const int glass = m.Mat("glass", 0.12, 0.18, 0.24);
    const int light = m.Mat("beacon", 0.15, 0.35, 1.0);
    // 6.6 m long, 2.3 m beam; the keel 0.55 m under the body's middle.
    Hull(m, PlaningHull(6.6, 2.3, -0.55, 0.45, 0.85, 0.35, 18), 2, bottom, topside, deck);
    // A blue band along each side, just proud of the topsides.
    House(m, house, {-0.85, 0.45, -2.0}, {0.85, 1.05, 0.6}, 0.0);
    House(m, glass, {-0.85, 1.05, -2.0}, {0.85, 1.45, 0.6}, 0.35);
    Box(m, house, {-0.95, 1.45, -2.15}, {0.95, 1.55, 0.35});
    Box(m, stripe, {-0.9, 1.1, -2.05}, {0.9, 1.2, 0.3});
    Post(m, light, {0, 1.55, -1.1}, 0.09, 0.18, 8);
    // The stern rail posts and a console aft of the cabin.
    Box(m, deck, {-0.5, 0.45, -2.9}, {0.5, 0.75, -2.4});
    return m;
}

Model Dinghy() {
    Model m{"dinghy", {}, {}};
    const int bottom = m.Mat("bottom", 0.22, 0.24, 0.26);
    const int topside = m.Mat("hull", 0.78, 0.18, 0.14);
    const int deck = m.Mat("boards", 0.62, 0.46, 0.3);
    const int motor = m.Mat("outboard", 0.12, 0.12, 0.13);
    const int seat = m.Mat("thwart", 0.55, 0.4, 0.26);
    // Round bilge: the half section on a quarter ellipse, 2.8 m long, 1.3 m beam.
    std::vector<Section> s;
    const int stations = 14;
    for (int i = 0; i <= stations; ++i) {
        const double t = static_cast<double>(i) / stations;
        const double fore = std::max(0.0, (t - 0.5) / 0.5);
        const double hb =
            0.65 * std::max(0.04, std::sqrt(std::max(0.0, 1 - fore * fore)) * (1 - 0.1 * (1 - t)));
        const double keel = -0.22 + 0.32 * std::pow(fore, 2.0);
        const double sheer = 0.2 + 0.12 * Smooth(t);
        Section sec{-1.4 + 2.8 * t, {}};
        for (int k = 0; k <= 5; ++k) {
            const double a = (M_PI / 2) * k / 5;
            sec.half.push_back({hb * std::sin(a), sheer - (sheer - keel) * std::cos(a)});
        }
        s.push_back(sec);
    }
    Hull(m, s, 2, bottom, topside, deck);
    Box(m, seat, {-0.55, 0.2, -0.15}, {0.55, 0.28, 0.15});
    Box(m, motor, {-0.12, 0.05, -1.62}, {0.12, 0.6, -1.38});
    return m;
}

Model FishingBoat() {
    Model m{"fishing_boat", {}, {}};
    const int bottom = m.Mat("antifouling", 0.5, 0.14, 0.1);
    const int topside = m.Mat("hull", 0.14, 0.32, 0.55);
    const int deck = m.Mat("deck", 0.58, 0.52, 0.42);
    const int house = m.Mat("wheelhouse", 0.93, 0.92, 0.88);
    const int glass = m.Mat("glass", 0.12, 0.18, 0.24);
    const int mast = m.Mat("mast", 0.8, 0.8, 0.78);
    // A displacement hull: deeper, softer chine, a high bow; 5 m long, 1.8 m beam.
    Hull(m, PlaningHull(5.0, 1.8, -0.5, 0.4, 0.95, 0.55, 16), 2, bottom, topside, deck);
    House(m, house, {-0.6, 0.5, -0.2}, {0.6, 1.2, 1.0}, 0.0);
    House(m, glass, {-0.6, 1.2, -0.2}, {0.6, 1.55, 1.0}, 0.25);
    Box(m, house, {-0.68, 1.55, -0.3}, {0.68, 1.63, 0.85});
    Post(m, mast, {0, 0.45, -1.4}, 0.05, 2.4, 6);
    Box(m, mast, {-0.8, 2.3, -1.43}, {0.8, 2.36, -1.37});
    return m;
}

Model Barge() {
    Model m{"barge", {}, {}};
    const int bottom = m.Mat("bottom", 0.3, 0.12, 0.1);
    const int topside = m.Mat("hull", 0.24, 0.26, 0.28);
    const int deck = m.Mat("deck", 0.45, 0.3, 0.2);
    const int hatch = m.Mat("hatch", 0.2, 0.42, 0.26);
    const int house = m.Mat("wheelhouse", 0.9, 0.9, 0.86);
    const int glass = m.Mat("glass", 0.12, 0.18, 0.24);
    // 12 m long, 5 m beam, flat bottom and vertical sides; both ends raked up like a pontoon's.
    std::vector<Section> s;
    const int stations = 16;
    for (int i = 0; i <= stations; ++i) {
        const double t = static_cast<double>(i) / stations;
        const double end = std::max({0.0, (0.12 - t) / 0.12, (t - 0.85) / 0.15});
        const double keel = -0.8 + 1.0 * Smooth(end);
        const double sheer = 0.8;
        Section sec{-6 + 12 * t, {}};
        sec.half.push_back({0, keel});
        sec.half.push_back({2.1, keel});
        sec.half.push_back({2.5, std::min(sheer - 0.1, keel + 0.35)});
        sec.half.push_back({2.5, sheer});
        s.push_back(sec);
    }
    Hull(m, s, 1, bottom, topside, deck);
    for (double z : {-1.5, 1.6, 4.2}) Box(m, hatch, {-1.7, 0.8, z - 1.1}, {1.7, 1.25, z + 1.1});
    House(m, house, {-1.2, 0.8, -5.6}, {1.2, 2.4, -3.8}, 0.0);
    House(m, glass, {-1.2, 2.4, -5.6}, {1.2, 2.9, -3.8}, 0.2);
    Box(m, house, {-1.3, 2.9, -5.7}, {1.3, 3.0, -3.7});
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_meshes OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const Model& m : {Launch(), Dinghy(), FishingBoat(), Barge()})
        if (!Write(m, dir)) return 1;
    return 0;
}
