// Builds the static world of a mission scene (streets, blocks of buildings with their
// facades, pavements, lamps, trees, parked cars, the coast and the sea, or the port's piers,
// containers and cranes) from a short layout description, as one prefab the scene includes.
// Everything random comes from the layout's seed, so the same file comes out every time.
//
//   c++ -std=c++20 -O2 content/generators/make_world.cpp -o /tmp/make_world
//   /tmp/make_world content/generators/town_layout.json content
//   /tmp/make_world content/generators/port_layout.json content
//
// The shared materials it names are in content/materials (batched by the renderer).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// Keys keep the order they are written in, so the scene files read name first.
using json = nlohmann::ordered_json;

namespace {

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 11);
    }
    double Uniform(double a, double b) { return a + (b - a) * (Next() % 1000000) / 1000000.0; }
    int Int(int a, int b) {
        return a + static_cast<int>(Next() % static_cast<uint32_t>(b - a + 1));
    }  // [a, b]
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        return v[Next() % v.size()];
    }
};

double R(double v) { return std::round(v * 100.0) / 100.0; }  // centimetres keep the file short
json V(double x, double y, double z) { return json::array({R(x), R(y), R(z)}); }

json Renderer(const std::string& mesh, const std::string& material) {
    return {{"type", "MeshRenderer"}, {"mesh", mesh}, {"materials", json::array({material})}};
}

// A box seen and solid: centre, size, material; `solid` adds the collider.
json Box(const std::string& name, double x, double y, double z, double sx, double sy, double sz,
         const std::string& material, bool solid, double yaw = 0) {
    json o = {{"name", name}, {"position", V(x, y, z)}, {"scale", V(sx, sy, sz)}};
    if (yaw != 0) o["rotation"] = V(0, yaw, 0);
    json comps = json::array({Renderer("cube", material)});
    if (solid) comps.push_back({{"type", "BoxCollider"}});
    o["components"] = comps;
    return o;
}

struct Span {
    double a, b;
    double Mid() const { return (a + b) / 2; }
    double Len() const { return b - a; }
};

struct Layout {
    json j;
    Rng rng{1};
    json objects = json::array();
    int count = 0;
    std::string Name(const std::string& kind) { return kind + std::to_string(++count); }
};

// --- the town --------------------------------------------------------------------------

// Lines of streets along x (at each z) and along z (at each x); the blocks lie between them.
void Streets(Layout& L, json& group) {
    const json& s = L.j["streets"];
    const double w = s["width"], pave = s["pavement"];
    const json& ex = L.j["extent"];
    const double x0 = ex["x"][0], x1 = ex["x"][1], z0 = ex["z"][0], z1 = ex["z"][1];
    for (double z : s["z"]) {
        group.push_back(Box(L.Name("StreetX"), (x0 + x1) / 2, 0.01, z, x1 - x0, 0.02, w, "asphalt", false));
        group.push_back(
            Box(L.Name("LineX"), (x0 + x1) / 2, 0.025, z, x1 - x0, 0.01, 0.15, "road_line", false));
    }
    for (double x : s["x"]) {
        group.push_back(Box(L.Name("StreetZ"), x, 0.012, (z0 + z1) / 2, w, 0.02, z1 - z0, "asphalt", false));
        group.push_back(
            Box(L.Name("LineZ"), x, 0.027, (z0 + z1) / 2, 0.15, 0.01, z1 - z0, "road_line", false));
    }
    (void)pave;
}

std::vector<Span> Gaps(const json& lines, double lo, double hi, double half) {
    std::vector<double> v;
    for (double x : lines) v.push_back(x);
    std::sort(v.begin(), v.end());
    std::vector<Span> out;
    double at = lo;
    for (double x : v) {
        if (x - half > at) out.push_back({at, x - half});
        at = x + half;
    }
    if (hi > at) out.push_back({at, hi});
    return out;
}

bool IsBlock(const json& list, int bx, int bz) {
    for (auto& b : list)
        if (b[0] == bx && b[1] == bz) return true;
    return false;
}

// A building: its body, a roof ledge and rows of windows on the side that faces `facing`
// (+1/-1 along x or z), so the streets are lined with facades.
void Building(Layout& L, json& group, double cx, double cz, double wx, double wz, int floors,
              const std::string& wall, char axis, int facing) {
    const double fh = L.j["blocks"]["floorHeight"];
    const double h = floors * fh;
    json b = Box(L.Name("Building"), cx, h / 2, cz, wx, h, wz, wall, true);
    group.push_back(b);
    group.push_back(Box(L.Name("Roof"), cx, h + 0.15, cz, wx + 0.3, 0.3, wz + 0.3, "roof", false));
    const double faceLen = axis == 'x' ? wz : wx;
    const int columns = std::max(1, static_cast<int>(faceLen / 3.0));
    for (int f = 0; f < floors; ++f) {
        const double y = f * fh + fh * 0.55;
        // A band of glass a floor; a lit pane here and there.
        const std::string glass = L.rng.Int(0, 4) == 0 ? "glass_lit" : "glass";
        if (axis == 'x')
            group.push_back(Box(L.Name("Windows"), cx + facing * (wx / 2 + 0.03), y, cz, 0.06, fh * 0.45,
                                faceLen - 1.2, glass, false));
        else
            group.push_back(Box(L.Name("Windows"), cx, y, cz + facing * (wz / 2 + 0.03), faceLen - 1.2,
                                fh * 0.45, 0.06, glass, false));
    }
    (void)columns;
    // A door on the street side, ground floor.
    if (axis == 'x')
        group.push_back(
            Box(L.Name("Door"), cx + facing * (wx / 2 + 0.04), 1.1, cz, 0.08, 2.2, 1.4, "door", false));
    else
        group.push_back(
            Box(L.Name("Door"), cx, 1.1, cz + facing * (wz / 2 + 0.04), 1.4, 2.2, 0.08, "door", false));
}

// Buildings around the rim of a block, facing the street on each side; the middle stays a yard.
void Block(Layout& L, json& group, Span bx, Span bz) {
    const json& bl = L.j["blocks"];
    const double d0 = bl["buildingDepth"][0], d1 = bl["buildingDepth"][1];
    const double w0 = bl["buildingWidth"][0], w1 = bl["buildingWidth"][1];
    const int f0 = bl["floors"][0], f1 = bl["floors"][1];
    std::vector<std::string> walls;
    for (auto& w : bl["walls"]) walls.push_back(w);
    const double pave = L.j["streets"]["pavement"];
    bx = {bx.a + pave, bx.b - pave};
    bz = {bz.a + pave, bz.b - pave};
    if (bx.Len() < 6 || bz.Len() < 6) return;
    const double depth = std::min({L.rng.Uniform(d0, d1), bx.Len() / 2, bz.Len() / 2});
    // South and north rows run along x, the full width of the block.
    for (int side = 0; side < 2; ++side) {
        double x = bx.a;
        while (bx.b - x > 4) {
            double w = std::min(L.rng.Uniform(w0, w1), bx.b - x);
            if (bx.b - x - w < 4) w = bx.b - x;
            const double cz = side == 0 ? bz.a + depth / 2 : bz.b - depth / 2;
            // The draws are sequenced (the wall, then the floors), so every compiler makes the same town.
            const std::string& wall = L.rng.Pick(walls);
            const int floors = L.rng.Int(f0, f1);
            Building(L, group, x + w / 2, cz, w - 0.2, depth, floors, wall, 'z', side == 0 ? -1 : 1);
            x += w;
        }
    }
    // West and east rows run along z, between the other two.
    const Span inner{bz.a + depth, bz.b - depth};
    for (int side = 0; side < 2; ++side) {
        double z = inner.a;
        while (inner.b - z > 4) {
            double w = std::min(L.rng.Uniform(w0, w1), inner.b - z);
            if (inner.b - z - w < 4) w = inner.b - z;
            const double cx = side == 0 ? bx.a + depth / 2 : bx.b - depth / 2;
            const std::string& wall = L.rng.Pick(walls);
            const int floors = L.rng.Int(f0, f1);
            Building(L, group, cx, z + w / 2, depth, w - 0.2, floors, wall, 'x', side == 0 ? -1 : 1);
            z += w;
        }
    }
}

void Tree(Layout& L, json& group, double x, double z) {
    const double h = L.rng.Uniform(2.2, 3.2);
    json t = {{"name", L.Name("Tree")}, {"position", V(x, 0, z)}};
    t["children"] = json::array(
        {{{"name", "Trunk"},
          {"position", V(0, h / 2, 0)},
          {"scale", V(0.35, h / 2, 0.35)},
          {"components", json::array({Renderer("cylinder", "trunk"),
                                      {{"type", "CapsuleCollider"}, {"radius", 0.5}, {"height", 2}}})}},
         {{"name", "Crown"},
          {"position", V(0, h + 1.0, 0)},
          {"scale", V(2.6, 2.4, 2.6)},
          {"components", json::array({Renderer("sphere", "leaves")})}}});
    group.push_back(t);
}

void Park(Layout& L, json& group, Span bx, Span bz) {
    group.push_back(
        Box(L.Name("Grass"), bx.Mid(), 0.03, bz.Mid(), bx.Len() - 2, 0.06, bz.Len() - 2, "grass", false));
    for (int i = 0; i < 9; ++i) {
        const double z = L.rng.Uniform(bz.a + 3, bz.b - 3);
        const double x = L.rng.Uniform(bx.a + 3, bx.b - 3);
        Tree(L, group, x, z);
    }
    group.push_back(Box(L.Name("Bench"), bx.Mid() - 4, 0.25, bz.Mid(), 2, 0.5, 0.6, "wood", true));
    group.push_back(Box(L.Name("Bench"), bx.Mid() + 4, 0.25, bz.Mid(), 2, 0.5, 0.6, "wood", true));
}

void Lamp(Layout& L, json& group, double x, double z, bool light) {
    json lamp = {{"name", L.Name("Lamp")}, {"position", V(x, 0, z)}};
    json kids = json::array(
        {{{"name", "Pole"},
          {"position", V(0, 2.5, 0)},
          {"scale", V(0.15, 2.5, 0.15)},
          {"components", json::array({Renderer("cylinder", "lamp_pole"),
                                      {{"type", "CapsuleCollider"}, {"radius", 0.5}, {"height", 2}}})}},
         {{"name", "Head"},
          {"position", V(0, 5.1, 0)},
          {"scale", V(0.6, 0.25, 0.6)},
          {"components", json::array({Renderer("cube", "lamp_head")})}}});
    if (light)
        kids[1]["components"].push_back({{"type", "Light"},
                                         {"lightType", "Point"},
                                         {"color", json::array({1.0, 0.85, 0.6})},
                                         {"intensity", 1.2},
                                         {"range", 12}});
    lamp["children"] = kids;
    group.push_back(lamp);
}

void ParkedCar(Layout& L, json& group, double x, double z, double yaw) {
    std::vector<std::string> paints = {"car_red",   "car_blue",  "car_white",
                                       "car_black", "car_green", "car_silver"};
    const std::string paint = L.rng.Pick(paints);
    json car = {{"name", L.Name("ParkedCar")}, {"position", V(x, 0, z)}, {"rotation", V(0, yaw, 0)}};
    json kids = json::array();
    kids.push_back(Box("Body", 0, 0.6, 0, 1.8, 0.7, 4.2, paint, true));
    kids.push_back(Box("Cabin", 0, 1.2, -0.2, 1.6, 0.55, 2.2, "glass", false));
    const double wx[] = {-0.85, 0.85}, wz[] = {-1.35, 1.35};
    for (double a : wx)
        for (double b : wz) {
            json wheel = {{"name", "Wheel"},
                          {"position", V(a, 0.33, b)},
                          {"rotation", V(0, 0, 90)},
                          {"scale", V(0.66, 0.12, 0.66)},
                          {"components", json::array({Renderer("cylinder", "tyre")})}};
            kids.push_back(wheel);
        }
    car["children"] = kids;
    group.push_back(car);
}

void StreetFurniture(Layout& L, json& group) {
    const json& s = L.j["streets"];
    const double w = s["width"];
    const json& ex = L.j["extent"];
    const double x0 = ex["x"][0], x1 = ex["x"][1], z0 = ex["z"][0], z1 = ex["z"][1];
    const double spacing = L.j["lampSpacing"];
    const double margin = w / 2 + 0.6;
    int n = 0;
    auto nearCrossing = [&](double v, const json& lines) {
        for (double c : lines)
            if (std::abs(v - c) < w) return true;
        return false;
    };
    for (double z : s["z"])
        for (double x = x0 + spacing / 2; x < x1; x += spacing) {
            if (nearCrossing(x, s["x"])) continue;
            Lamp(L, group, x, z - margin, (n++ % 3) == 0);
            Lamp(L, group, x + spacing / 2, z + margin, false);
        }
    for (double x : s["x"])
        for (double z = z0 + spacing / 2; z < z1; z += spacing) {
            if (nearCrossing(z, s["z"])) continue;
            Lamp(L, group, x - margin, z, false);
        }
    // Parked cars along the kerb, away from the crossings and the route's lanes.
    const int cars = L.j["parkedCars"];
    for (int i = 0; i < cars; ++i) {
        const bool alongX = L.rng.Int(0, 1) == 0;
        if (alongX) {
            const double z = s["z"][L.rng.Int(0, static_cast<int>(s["z"].size()) - 1)];
            const double x = L.rng.Uniform(x0 + 5, x1 - 5);
            if (nearCrossing(x, s["x"])) continue;
            ParkedCar(L, group, x, z + (L.rng.Int(0, 1) ? 1 : -1) * (w / 2 - 1.2), 90);
        } else {
            const double x = s["x"][L.rng.Int(0, static_cast<int>(s["x"].size()) - 1)];
            const double z = L.rng.Uniform(z0 + 5, z1 - 5);
            if (nearCrossing(z, s["z"])) continue;
            ParkedCar(L, group, x + (L.rng.Int(0, 1) ? 1 : -1) * (w / 2 - 1.2), z, 0);
        }
    }
}

void Coast(Layout& L, json& group) {
    const json& c = L.j["coast"];
    const json& ex = L.j["extent"];
    const double x0 = ex["x"][0], x1 = ex["x"][1];
    const double z = c["z"], seaTo = c["seaTo"];
    // The quay: a stone edge with a railing, then the sea below the town's level.
    group.push_back(Box("Quay", (x0 + x1) / 2, -0.5, z + 1.5, x1 - x0, 1.0, 3, "quay", true));
    // The railing runs along the quay but for the slipways, where the quay drops into the water.
    std::vector<double> gaps;
    for (double g : c.value("slipways", json::array())) gaps.push_back(g);
    std::sort(gaps.begin(), gaps.end());
    double from = x0;
    for (size_t i = 0; i <= gaps.size(); ++i) {
        const double to = i < gaps.size() ? gaps[i] - 3 : x1;
        if (to > from)
            group.push_back(
                Box(L.Name("Railing"), (from + to) / 2, 0.5, z + 2.8, to - from, 1.0, 0.1, "railing", true));
        if (i < gaps.size()) from = gaps[i] + 3;
    }
    // Whoever falls into the harbour drowns.
    json harbour = {
        {"name", "HarbourWater"},
        {"position", V((x0 + x1) / 2, -3.5, (z + 3 + seaTo) / 2)},
        {"components",
         json::array(
             {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", V(x1 - x0 + 200, 4, seaTo - z - 3)}},
              {{"type", "KillZone"}}})}};
    group.push_back(harbour);
    json sea = Box("Sea", (x0 + x1) / 2, -1.2, (z + 3 + seaTo) / 2, x1 - x0 + 200, 0.1, seaTo - z - 3,
                   "water", false);
    sea["layer"] = "Water";
    group.push_back(sea);
    // The sea bed catches what sinks; on the water's layer, so no one walks there.
    json bed =
        Box("SeaBed", (x0 + x1) / 2, -6, (z + 3 + seaTo) / 2, x1 - x0 + 200, 1, seaTo - z - 3, "sand", true);
    bed["layer"] = "Water";
    group.push_back(bed);
}

json Town(Layout& L) {
    const json& ex = L.j["extent"];
    const double x0 = ex["x"][0], x1 = ex["x"][1], z0 = ex["z"][0], z1 = ex["z"][1];
    json world = {{"name", L.j.value("name", "TownWorld")}};
    json kids = json::array();
    // The ground every street and block stands on: its top is at height 0.
    kids.push_back(Box("Ground", (x0 + x1) / 2, -0.5, (z0 + z1) / 2, x1 - x0, 1, z1 - z0, "pavement", true));
    json streets = json::array();
    Streets(L, streets);
    kids.push_back({{"name", "Streets"}, {"children", streets}});
    const double half = static_cast<double>(L.j["streets"]["width"]) / 2;
    const auto cols = Gaps(L.j["streets"]["x"], x0, x1, half);
    const auto rows = Gaps(L.j["streets"]["z"], z0, z1, half);
    json blocks = json::array();
    for (size_t i = 0; i < cols.size(); ++i)
        for (size_t k = 0; k < rows.size(); ++k) {
            if (IsBlock(L.j["open"], static_cast<int>(i), static_cast<int>(k))) continue;
            if (IsBlock(L.j["parks"], static_cast<int>(i), static_cast<int>(k)))
                Park(L, blocks, cols[i], rows[k]);
            else
                Block(L, blocks, cols[i], rows[k]);
        }
    kids.push_back({{"name", "Blocks"}, {"children", blocks}});
    json furniture = json::array();
    StreetFurniture(L, furniture);
    kids.push_back({{"name", "StreetFurniture"}, {"children", furniture}});
    json coast = json::array();
    Coast(L, coast);
    kids.push_back({{"name", "Coast"}, {"children", coast}});
    world["children"] = kids;
    return world;
}

// --- the port ---------------------------------------------------------------------------

void Crane(Layout& L, json& group, double x, double z) {
    const double h = 22;
    json crane = {{"name", L.Name("Crane")}, {"position", V(x, 0, z)}};
    json k = json::array();
    for (double a : {-4.0, 4.0})
        for (double b : {-4.0, 4.0}) k.push_back(Box("Leg", a, h / 2, b, 0.8, h, 0.8, "crane", true));
    k.push_back(Box("Beam", 0, h, 6, 2, 1.5, 36, "crane", false));
    k.push_back(Box("Cab", 0, h - 2, 0, 3, 2.5, 3, "crane_cab", false));
    k.push_back(Box("Cable", 0, h - 6, 16, 0.1, 12, 0.1, "lamp_pole", false));
    crane["children"] = k;
    group.push_back(crane);
}

void ContainerStack(Layout& L, json& group, double x, double z, double yaw) {
    std::vector<std::string> colours = {"container_red", "container_blue", "container_green",
                                        "container_orange", "container_grey"};
    const int high = L.rng.Int(1, 3);
    json stack = {{"name", L.Name("Containers")}, {"position", V(x, 0, z)}, {"rotation", V(0, yaw, 0)}};
    json k = json::array();
    for (int i = 0; i < high; ++i)
        k.push_back(Box("Container", 0, 1.3 + i * 2.6, 0, 2.44, 2.59, 6.1, L.rng.Pick(colours), true));
    stack["children"] = k;
    group.push_back(stack);
}

json Port(Layout& L) {
    const json& ex = L.j["extent"];
    const double x0 = ex["x"][0], x1 = ex["x"][1], z0 = ex["z"][0], z1 = ex["z"][1];
    json world = {{"name", L.j.value("name", "PortWorld")}};
    json kids = json::array();
    const double yard = L.j["yardDepth"];
    kids.push_back(Box("Yard", (x0 + x1) / 2, -0.5, z0 + yard / 2, x1 - x0, 1, yard, "quay", true));
    // The port's sea is drawn by the scene's ocean, whose surface follows its waves.
    json bed = Box("SeaBed", (x0 + x1) / 2, -8, (z0 + yard + z1) / 2 + 50, x1 - x0 + 200, 1,
                   z1 - z0 - yard + 100, "sand", true);
    bed["layer"] = "Water";
    kids.push_back(bed);
    json piers = json::array();
    for (auto& p : L.j["piers"]) {
        const double px = p["x"], len = p["length"], w = p["width"];
        // A pier standing off the quay ("from" metres of water between) is reached by boat.
        const double from = z0 + yard + p.value("from", 0.0);
        // Deep enough below the deck that a boat coming alongside meets its side, not its
        // underside (a thin deck would push a hull down beneath it).
        piers.push_back(Box(L.Name("Pier"), px, -1.5, from + len / 2, w, 3.0, len, "pier", true));
        for (double z = from + 4; z < from + len; z += 8) {
            piers.push_back(Box(L.Name("Post"), px - w / 2 + 0.3, -2.5, z, 0.4, 4, 0.4, "wood", false));
            piers.push_back(Box(L.Name("Post"), px + w / 2 - 0.3, -2.5, z, 0.4, 4, 0.4, "wood", false));
        }
        piers.push_back(
            Box(L.Name("Bollard"), px - w / 2 + 0.5, 0.3, from + len - 1, 0.5, 0.6, 0.5, "lamp_pole", true));
    }
    kids.push_back({{"name", "Piers"}, {"children", piers}});
    json yardThings = json::array();
    for (auto& c : L.j["cranes"]) Crane(L, yardThings, c[0], c[1]);
    for (auto& row : L.j["containerRows"]) {
        const double zr = row["z"], xa = row["x"][0], xb = row["x"][1];
        for (double x = xa; x <= xb; x += 3.2) {
            if (L.rng.Int(0, 5) == 0) continue;  // gaps to walk and shoot through
            ContainerStack(L, yardThings, x, zr, 0);
        }
    }
    for (auto& w : L.j["warehouses"]) {
        const double wx = w[0], wz = w[1], sx = w[2], sz = w[3];
        yardThings.push_back(Box(L.Name("Warehouse"), wx, 4, wz, sx, 8, sz, "warehouse", true));
        yardThings.push_back(
            Box(L.Name("WarehouseRoof"), wx, 8.2, wz, sx + 0.6, 0.4, sz + 0.6, "roof", false));
    }
    for (double x = x0 + 10; x < x1; x += 25) Lamp(L, yardThings, x, z0 + yard - 3, true);
    kids.push_back({{"name", "Quayside"}, {"children", yardThings}});
    world["children"] = kids;
    return world;
}

// --- the mission scene ------------------------------------------------------------------

json At(const json& at, double y = 0) {
    return V(at[0], at.size() > 2 ? static_cast<double>(at[2]) : y, at[1]);
}

// A cover: a wall or a barrier with the collider and the cover component; "low" ones are
// waist high, "tall" ones head high. Its forward (+z) points at where the enemy comes from.
json CoverObject(Layout& L, const json& item) {
    const bool tall = item.value("cover", "low") == "tall";
    const double w = item.value("width", tall ? 2.0 : 3.0), h = tall ? 2.4 : 1.05, d = 0.6;
    json o = {{"name", L.Name(tall ? "TallCover" : "LowCover")},
              {"position", V(item["at"][0], h / 2, item["at"][1])},
              {"rotation", V(0, item.value("yaw", 0.0), 0)}};
    o["children"] =
        json::array({{{"name", "Look"},
                      {"scale", V(w, h, d)},
                      {"components", json::array({Renderer("cube", tall ? "wall_grey" : "concrete")})}}});
    o["components"] = json::array({{{"type", "BoxCollider"}, {"size", V(w, h, d)}}, {{"type", "Cover"}}});
    o["layer"] = "Shootable";
    return o;
}

// A sector: what a save point shows, grouped under one object so the whole sector hides and
// shows at once. Items are placed relative to the sector's own place.
json Sector(Layout& L, const std::string& name, const json& s) {
    json o = {{"name", name}, {"position", At(s["at"])}};
    json kids = json::array();
    for (const json& item : s.value("items", json::array())) {
        if (item.contains("cover")) {
            kids.push_back(CoverObject(L, item));
        } else if (item.contains("prefab")) {
            json p = item;
            p.erase("at");
            p.erase("yaw");
            p["position"] = At(item["at"]);
            if (item.contains("yaw")) p["rotation"] = V(0, item["yaw"], 0);
            if (!p.contains("name")) p["name"] = L.Name(item["prefab"].get<std::string>());
            kids.push_back(p);
        } else if (item.contains("object")) {
            json p = item["object"];
            p["position"] =
                At(item["at"], p.contains("position") ? static_cast<double>(p["position"][1]) : 0.0);
            if (item.contains("yaw")) p["rotation"] = V(0, item["yaw"], 0);
            kids.push_back(p);
        }
    }
    o["children"] = kids;
    return o;
}

// A save point: its volume, the save itself, where the player comes back (facing `yaw`),
// and the sector it shows.
json SavePoint(const json& sp) {
    const int id = sp["savePoint"];
    json o = {{"name", "SavePoint" + std::to_string(id)}, {"position", At(sp["at"])}};
    json comps = json::array({{{"type", "BoxCollider"},
                               {"isTrigger", true},
                               {"center", V(0, 2, 0)},
                               {"size", sp.value("size", json::array({12, 4, 6}))}}});
    json save = {{"type", "SavePont"}, {"id", id}, {"spawnPoint", {{"ref", "Spawn"}}}};
    for (auto& k : {"saveByTPS", "saveByCar"})
        if (sp.contains(k)) save[k] = sp[k];
    comps.push_back(save);
    for (const json& extra : sp.value("components", json::array())) comps.push_back(extra);
    // Every save point moves the guidance on, also one that shows nothing new.
    json en = {{"type", "EnableObjects"}, {"obj", json::array()}};
    for (auto& n : sp.value("shows", json::array()))
        en["obj"].push_back({{"ref", "/" + n.get<std::string>()}});
    comps.push_back(en);
    o["components"] = comps;
    o["children"] = json::array({{{"name", "Spawn"}, {"rotation", V(0, sp.value("yaw", 0.0), 0)}}});
    for (const json& c : sp.value("children", json::array())) o["children"].push_back(c);
    return o;
}

json Scene(Layout& L) {
    const json& sc = L.j["scene"];
    std::ifstream in(sc["base"].get<std::string>());
    if (!in) throw std::runtime_error("cannot read " + sc["base"].get<std::string>());
    json base = json::parse(in);
    json objects = json::array();
    for (auto& o : base["objects"]) objects.push_back(o);
    objects.push_back({{"prefab", L.j.value("name", "TownWorld")}});
    objects.push_back({{"name", "Navigation"},
                       {"components", json::array({{{"type", "NavMeshSettings"},
                                                    {"layers", json::array({"Default", "Shootable"})}}})}});
    // Every sector starts hidden, and the save points show them one after another; but for
    // those marked "shown" (the port's piers, whose gunmen wait from the start).
    json sectors = json::array();
    for (auto& [name, s] : sc["sectors"].items())
        if (!s.value("shown", false)) sectors.push_back({{"ref", "/" + name}});
    if (!sectors.empty()) {
        json hide = {{"type", "DisableObjects"}, {"obj", sectors}};
        if (sc.contains("intro")) hide["firstObj"] = {{"ref", "/" + sc["intro"].get<std::string>()}};
        objects.push_back({{"name", "Sectors"}, {"components", json::array({hide})}});
    }
    for (auto& [name, s] : sc["sectors"].items()) objects.push_back(Sector(L, name, s));
    for (const json& sp : sc["savePoints"]) objects.push_back(SavePoint(sp));
    for (const json& item : sc.value("objects", json::array())) {
        json o = item["object"];
        o["position"] = At(item["at"], o.contains("position") ? static_cast<double>(o["position"][1]) : 0.0);
        if (item.contains("yaw")) o["rotation"] = V(0, item["yaw"], 0);
        objects.push_back(o);
    }
    return {{"name", sc["name"]}, {"objects", objects}};
}

// Writes a value inline when it fits the line, else one member or item a line, so the files
// stay short and a change shows as a change of a few lines.
std::string Inline(const json& j) {
    if (j.is_object()) {
        std::string s = "{";
        for (auto it = j.begin(); it != j.end(); ++it)
            s += (it == j.begin() ? " " : ", ") + json(it.key()).dump() + ": " + Inline(it.value());
        return s + (j.empty() ? "}" : " }");
    }
    if (j.is_array()) {
        std::string s = "[";
        for (size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + Inline(j[i]);
        return s + "]";
    }
    return j.dump();
}

void Pretty(const json& j, int indent, std::string& out) {
    const std::string flat = Inline(j);
    if (!j.is_structured() || static_cast<int>(flat.size()) + indent <= 100) {
        out += flat;
        return;
    }
    const std::string pad(static_cast<size_t>(indent + 2), ' ');
    out += j.is_object() ? "{\n" : "[\n";
    size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        out += pad;
        if (j.is_object()) out += json(it.key()).dump() + ": ";
        Pretty(it.value(), indent + 2, out);
        out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<size_t>(indent), ' ') + (j.is_object() ? "}" : "]");
}

std::string Pretty(const json& j) {
    std::string out;
    Pretty(j, 0, out);
    return out + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_world LAYOUT.json CONTENT_DIR\n");
        return 2;
    }
    const std::string layout = argv[1], content = argv[2];
    const std::string here = layout.substr(0, layout.find_last_of('/') + 1);
    Layout L;
    try {
        std::ifstream in(layout);
        if (!in) {
            std::fprintf(stderr, "make_world: cannot read %s\n", layout.c_str());
            return 2;
        }
        L.j = json::parse(in);
        L.rng = Rng(L.j.value("seed", 1));
        const std::string kind = L.j.value("kind", "town");
        // Paths in the layout are relative to the layout's own folder.
        if (L.j.contains("scene")) L.j["scene"]["base"] = here + L.j["scene"]["base"].get<std::string>();
        std::vector<std::pair<std::string, std::string>> files;
        files.emplace_back(content + "/prefabs/" + L.j.value("name", "TownWorld") + ".json",
                           Pretty(kind == "port" ? Port(L) : Town(L)));
        if (L.j.contains("scene"))
            files.emplace_back(content + "/scenes/" + L.j["scene"]["name"].get<std::string>() + ".json",
                               Pretty(Scene(L)));
        for (auto& [path, text] : files) {
            std::ofstream out(path);
            out << text;
            if (!out) {
                std::fprintf(stderr, "make_world: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_world: %s: %s\n", layout.c_str(), e.what());
        return 2;
    }
    return 0;
}
