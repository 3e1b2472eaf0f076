#include <algorithm>
#include <cmath>

#include "platform/Floating.h"

namespace hp {
namespace {

// A piece of a triangle with the heights above water at its corners (negative: under).
void Piece(Vec3 a, Vec3 b, Vec3 c, float ha, float hb, float hc, HullPiece& out) {
    out.a = a;
    out.b = b;
    out.c = c;
    out.centre = (a + b + c) * (1.0f / 3.0f);
    const Vec3 n = Vec3::Cross(b - a, c - a);
    const float len = n.Magnitude();
    out.area = 0.5f * len;
    out.normal = len > 0 ? n * (1.0f / len) : Vec3{};
    // Heights are linear over the piece, so its centre's is their mean.
    out.depth = -(ha + hb + hc) * (1.0f / 3.0f);
}

// Where the edge from p (height hp) to q (height hq, of the other sign) meets the water.
Vec3 Cut(Vec3 p, Vec3 q, float hp, float hq, float& t) {
    t = hp / (hp - hq);
    return p + (q - p) * t;
}

}  // namespace

void BuoyancySolver::BuildCache(const CollisionMesh& mesh, Vec3 scale, Quat rotation, Vec3 offset,
                                HullCache& cache, std::vector<HullPiece>& wet, std::vector<HullPiece>& dry) {
    cache.local.clear();
    cache.indices.clear();
    cache.local.reserve(mesh.vertices.size());
    for (const Vec3& v : mesh.vertices)
        cache.local.push_back(offset + rotation * Vec3{v.x * scale.x, v.y * scale.y, v.z * scale.z});
    const size_t n = mesh.vertices.size();
    for (size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
        const int a = mesh.triangles[i], b = mesh.triangles[i + 1], c = mesh.triangles[i + 2];
        if (a < 0 || b < 0 || c < 0 || size_t(a) >= n || size_t(b) >= n || size_t(c) >= n) continue;
        cache.indices.push_back(uint32_t(a));
        cache.indices.push_back(uint32_t(b));
        cache.indices.push_back(uint32_t(c));
    }
    // A mirrored scale turns the triangles inside out: keep their faces pointing outward.
    if (scale.x * scale.y * scale.z < 0)
        for (size_t i = 0; i < cache.indices.size(); i += 3)
            std::swap(cache.indices[i + 1], cache.indices[i + 2]);
    cache.world.assign(cache.local.size(), Vec3{});
    cache.heights.assign(cache.local.size(), 0.0f);
    const size_t tris = cache.indices.size() / 3;
    wet.assign(2 * tris, HullPiece{});
    dry.assign(2 * tris, HullPiece{});
}

void BuoyancySolver::TransformMesh(Vec3 position, Quat rotation, HullCache& cache) {
    const size_t n = cache.local.size();
    for (size_t i = 0; i < n; ++i) cache.world[i] = position + rotation * cache.local[i];
}

void BuoyancySolver::SplitMesh(HullCache& cache, std::vector<HullPiece>& wet, std::vector<HullPiece>& dry,
                               const WaterHeightFunction& water, uint32_t& nbrWet, uint32_t& nbrDry) {
    const size_t n = cache.world.size();
    for (size_t i = 0; i < n; ++i) cache.heights[i] = cache.world[i].y - water(cache.world[i]);
    uint32_t w = 0, d = 0;
    const size_t tris = cache.indices.size() / 3;
    for (size_t t = 0; t < tris; ++t) {
        const uint32_t* idx = &cache.indices[3 * t];
        Vec3 v[3] = {cache.world[idx[0]], cache.world[idx[1]], cache.world[idx[2]]};
        float h[3] = {cache.heights[idx[0]], cache.heights[idx[1]], cache.heights[idx[2]]};
        int above = 0;
        for (float x : h) above += x > 0;
        if (above == 0) {
            Piece(v[0], v[1], v[2], h[0], h[1], h[2], wet[w++]);
            continue;
        }
        if (above == 3) {
            Piece(v[0], v[1], v[2], h[0], h[1], h[2], dry[d++]);
            continue;
        }
        // Turn the corners (keeping their order, so the face keeps its side) until the odd one,
        // alone on its side of the water, comes first.
        const bool loneAbove = above == 1;
        int first = 0;
        for (int k = 0; k < 3; ++k)
            if ((h[k] > 0) == loneAbove) first = k;
        const Vec3 p = v[first], q = v[(first + 1) % 3], r = v[(first + 2) % 3];
        const float hp = h[first], hq = h[(first + 1) % 3], hr = h[(first + 2) % 3];
        float t1, t2;
        const Vec3 i1 = Cut(p, q, hp, hq, t1);
        const Vec3 i2 = Cut(p, r, hp, hr, t2);
        // The lone corner's piece is a triangle; the other side is a quad in two triangles.
        std::vector<HullPiece>& lone = loneAbove ? dry : wet;
        std::vector<HullPiece>& pair = loneAbove ? wet : dry;
        uint32_t& nl = loneAbove ? d : w;
        uint32_t& np = loneAbove ? w : d;
        Piece(p, i1, i2, hp, 0, 0, lone[nl++]);
        Piece(i1, q, r, 0, hq, hr, pair[np++]);
        Piece(i1, r, i2, 0, hr, 0, pair[np++]);
    }
    nbrWet = w;
    nbrDry = d;
}

void BuoyancySolver::ApplyForces(const std::vector<HullPiece>& wet, uint32_t nbrWet,
                                 const std::vector<HullPiece>& dry, uint32_t nbrDry, Vec3 velocity,
                                 Rigidbody& body, const HydroSettings& s) {
    // The measured velocity moves the whole hull; the turning adds each piece's own share.
    const Vec3 spin = body.AngularVelocity();
    const Vec3 com = body.WorldCenterOfMass();
    // Every piece's force adds up to one force at the centre of mass and one torque, handed to
    // the body once: the same push, without a call into the physics engine per piece.
    Vec3 force{}, torque{};
    auto add = [&](Vec3 f, Vec3 at) {
        force += f;
        torque += Vec3::Cross(at - com, f);
    };
    for (uint32_t i = 0; i < nbrWet && i < wet.size(); ++i) {
        const HullPiece& p = wet[i];
        if (p.area <= 0) continue;
        // Pressure grows with depth and pushes on the face from outside.
        Vec3 f = p.normal * (-s.density * kGravity * std::max(0.0f, p.depth) * p.area);
        const Vec3 v = velocity + Vec3::Cross(spin, p.centre - com);
        const float speed = v.Magnitude();
        if (speed > 1e-4f) {
            // Skin friction against the water, opposite to the motion.
            f += v * (-s.viscousDrag * p.area);
            const float cosine = Vec3::Dot(v, p.normal) / speed;
            float drag = 0;
            if (cosine > 0)
                drag = -(s.pressureDrag * speed + s.pressureDragQuadratic * speed * speed) * cosine * p.area;
            else
                drag = (s.suctionDrag * speed + s.suctionDragQuadratic * speed * speed) * -cosine * p.area;
            // A hull slamming into the water at speed would get a kick no real sea gives in one step.
            const float limit = s.slammingLimit * s.density * kGravity * p.area;
            drag = std::clamp(drag, -limit, limit);
            f += p.normal * drag;
        }
        add(f, p.centre);
    }
    // The air only resists the faces that push into it.
    for (uint32_t i = 0; i < nbrDry && i < dry.size(); ++i) {
        const HullPiece& p = dry[i];
        const Vec3 v = velocity + Vec3::Cross(spin, p.centre - com);
        const float cosine = Vec3::Dot(v, p.normal);
        if (cosine <= 0 || p.area <= 0) continue;
        add(p.normal * (-0.5f * s.airDensity * cosine * v.Magnitude() * p.area), p.centre);
    }
    body.AddForce(force);
    body.AddTorque(torque);
}

}  // namespace hp
