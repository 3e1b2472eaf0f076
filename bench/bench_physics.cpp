// Scene queries and navigation on one town-sized scene: about 4,000 boxes and 100 capsules on a
// 320 × 320 ground. Our first-hit and all-hits rays run against Bullet's stock
// btCollisionWorld::rayTest on the same world, after a check that both find the same hits on
// every ray (the program stops with status 1 if not). Also a sphere overlap of radius 50 against
// Bullet's contactTest, after the same kind of check, the navigation mesh build, and path queries
// read into 16- and 32-corner buffers.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/navigation/NavigationSystem.h"
#include "host/physics/ColliderProxy.h"
#include "host/physics/PhysicsWorld.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

namespace hp {
namespace {

constexpr float kRayLength = 200.0f;
constexpr int kRays = 4096;

struct BenchScene {
    std::unique_ptr<Engine> engine;
    PhysicsWorld* world = nullptr;
    NavigationSystem* nav = nullptr;
    std::vector<Ray> rays;
    int boxes = 0, capsules = 0;
};

std::string Num(float v) { return std::to_string(v); }

BenchScene& Scene() {
    static BenchScene s = [] {
        BenchScene b;
        EngineOptions eo;
        eo.contentDir = HP_CONTENT_DIR;
        b.engine = std::make_unique<Engine>(eo);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0, 1);
        std::string objs =
            R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [320, 1, 320]}]})";
        // A grid of blocks 4.7 apart, each 1–3 wide and 1–6 high at a random turn: streets stay open.
        const int n = 64;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n - 1; ++j) {
                float x = -150 + i * 4.7f + u(rng) * 0.6f, z = -150 + j * 4.7f + u(rng) * 0.6f;
                float sx = 1 + 2 * u(rng), sy = 1 + 5 * u(rng), sz = 1 + 2 * u(rng);
                objs += R"(,{"name": "B", "position": [)" + Num(x) + "," + Num(sy / 2) + "," + Num(z) +
                        R"(], "rotation": [0, )" + Num(u(rng) * 90) +
                        R"(, 0], "components": [{"type": "BoxCollider", "size": [)" + Num(sx) + "," +
                        Num(sy) + "," + Num(sz) + "]}]}";
                ++b.boxes;
            }
        for (int k = 0; k < 100; ++k) {
            float x = -150 + 4.7f * (k % 63) + 2.35f,
                  z = -150 + 4.7f * static_cast<float>(k / 63 * 20 + 3) + 2.35f;
            objs += R"(,{"name": "C", "position": [)" + Num(x) + ",1," + Num(z) +
                    R"(], "components": [{"type": "CapsuleCollider", "radius": 0.4, "height": 1.8}]})";
            ++b.capsules;
        }
        b.engine->Rt().LoadSceneFromText("bench", R"({"objects": [)" + objs + "]}");
        b.world = b.engine->Rt().GetSystem<PhysicsWorld>();
        b.nav = b.engine->Rt().GetSystem<NavigationSystem>();
        // Rays from open points between the blocks, mostly level, some tilted down to the ground.
        while (static_cast<int>(b.rays.size()) < kRays) {
            Vec3 o{-155 + 310 * u(rng), 0.3f + 4 * u(rng), -155 + 310 * u(rng)};
            if (Physics::CheckSphere(o, 0.05f, Physics::AllLayers)) continue;
            float yaw = u(rng) * 2 * kPi;
            Vec3 d{std::cos(yaw), -0.1f * u(rng), std::sin(yaw)};
            b.rays.push_back(Ray(o, d.Normalized()));
        }
        return b;
    }();
    return s;
}

btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }

Collider* ColliderOf(const btCollisionObject* co) {
    if (!co || co->getUserIndex() != 1) return nullptr;
    return static_cast<const ColliderProxy*>(co->getUserPointer())->collider;
}

// Bullet rounds every box by its collision margin (0.04) and its convex cast stops within a
// tolerance, so its hit points may lie a few hundredths off our exact ones, and a ray that
// grazes an edge within that margin may count for one side only. Such grazes are told apart by
// the ray's least distance from the collider (a convex function along the ray).
constexpr float kMargin = 0.05f;

float RayGap(const Ray& r, const Collider& c) {
    float lo = 0, hi = kRayLength;
    auto gap = [&](float t) {
        Vec3 p = r.origin + r.direction * t;
        return Vec3::Distance(c.ClosestPoint(p), p);
    };
    for (int i = 0; i < 100; ++i) {
        float a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        (gap(a) < gap(b) ? hi : lo) = (gap(a) < gap(b) ? b : a);
    }
    return gap((lo + hi) / 2);
}

// Bullet's stock ray test (its subsimplex convex cast) now and then reports a box the ray does not
// touch, at a point well away from it. Such a hit is counted, not held against either side, only
// once it is shown to be the cast's own: Bullet holds the collider where we do, with the same
// size, and Bullet's GJK ray cast on that collider alone finds no hit there.
bool FalseHitOfBullets(const Ray& r, const btCollisionObject* co, float fraction) {
    const auto& p = *static_cast<const ColliderProxy*>(co->getUserPointer());
    const btTransform& pose = co->getWorldTransform();
    const btQuaternion q = pose.getRotation();
    const Vec3 at{pose.getOrigin().x(), pose.getOrigin().y(), pose.getOrigin().z()};
    const float turn = std::abs(q.x() * p.frame.rot.x + q.y() * p.frame.rot.y + q.z() * p.frame.rot.z +
                                q.w() * p.frame.rot.w);
    if (co->getCollisionShape() != p.shape.get() || Vec3::Distance(at, p.frame.pos) > 1e-4f ||
        turn < 1 - 1e-5f)
        return false;
    if (auto* box = dynamic_cast<const btBoxShape*>(co->getCollisionShape())) {
        const btVector3 h = box->getHalfExtentsWithMargin();
        if (Vec3::Distance({h.x(), h.y(), h.z()}, p.frame.half) > 1e-4f) return false;
    }
    const btVector3 from = Bt(r.origin), to = Bt(r.origin + r.direction * kRayLength);
    btCollisionWorld::ClosestRayResultCallback gjk(from, to);
    gjk.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to),
                                    const_cast<btCollisionObject*>(co), co->getCollisionShape(), pose, gjk);
    return !gjk.hasHit() || std::abs(gjk.m_closestHitFraction - fraction) * kRayLength > kMargin;
}

// Bullet's hit on c, when it lies away from c's surface and is shown to be a false one.
bool Spurious(const Ray& r, const btCollisionWorld::AllHitsRayResultCallback& every, Collider* c) {
    for (int i = 0; i < every.m_collisionObjects.size(); ++i)
        if (ColliderOf(every.m_collisionObjects[i]) == c) {
            const btVector3& q = every.m_hitPointWorld[i];
            Vec3 p{q.x(), q.y(), q.z()};
            if (Vec3::Distance(c->ClosestPoint(p), p) > kMargin &&
                FalseHitOfBullets(r, every.m_collisionObjects[i], every.m_hitFractions[i]))
                return true;
        }
    return false;
}

// The check: the same nearest collider at the same distance, and the same set of all hits.
bool SameHits(BenchScene& s) {
    int bad = 0, grazes = 0, spurious = 0;
    auto& world = s.world->Dynamics();
    std::vector<RaycastHit> all;
    for (const Ray& r : s.rays) {
        const btVector3 from = Bt(r.origin), to = Bt(r.origin + r.direction * kRayLength);
        btCollisionWorld::ClosestRayResultCallback first(from, to);
        world.rayTest(from, to, first);
        RaycastHit hit;
        const bool ours = Physics::Raycast(r, hit, kRayLength, Physics::AllLayers);
        const float theirs = first.m_closestHitFraction * kRayLength;
        Collider* theirCollider = ColliderOf(first.m_collisionObject);
        bool same = ours == first.hasHit();
        const Vec3 theirPoint{first.m_hitPointWorld.x(), first.m_hitPointWorld.y(),
                              first.m_hitPointWorld.z()};
        if (first.hasHit() && hit.collider.Get() != theirCollider &&
            Vec3::Distance(theirCollider->ClosestPoint(theirPoint), theirPoint) > kMargin &&
            FalseHitOfBullets(r, first.m_collisionObject, first.m_closestHitFraction)) {
            ++spurious;  // Bullet's nearest is one of its false hits; the all-hits check covers ours
            same = true;
        } else if (same && ours && hit.collider.Get() != theirCollider) {
            // Two colliders met at nearly the same distance, or one of them only grazed.
            same = std::abs(hit.distance - theirs) <= kMargin || RayGap(r, *theirCollider) <= kMargin ||
                   RayGap(r, *hit.collider) <= kMargin;
            grazes += same;
        } else if (same && ours) {
            // Measured across the surface: a shallow ray turns the margin into a long stretch.
            same = std::abs((hit.distance - theirs) * Vec3::Dot(r.direction, hit.normal)) <= kMargin;
        } else if (!same) {
            Collider* only = ours ? hit.collider.Get() : theirCollider;
            same = RayGap(r, *only) <= kMargin;
            grazes += same;
        }
        if (!same && bad++ < 5)
            std::fprintf(stderr, "first hit differs: ours %d at %.4f, Bullet %d at %.4f\n", ours,
                         hit.distance, first.hasHit(), theirs);

        btCollisionWorld::AllHitsRayResultCallback every(from, to);
        world.rayTest(from, to, every);
        std::set<Collider*> bulletSet, ourSet;
        for (int i = 0; i < every.m_collisionObjects.size(); ++i)
            bulletSet.insert(ColliderOf(every.m_collisionObjects[i]));
        Physics::RaycastAll(r, all, kRayLength, Physics::AllLayers);
        for (auto& h : all) ourSet.insert(h.collider.Get());
        std::vector<Collider*> diff;
        std::set_symmetric_difference(bulletSet.begin(), bulletSet.end(), ourSet.begin(), ourSet.end(),
                                      std::back_inserter(diff));
        for (Collider* c : diff) {
            if (RayGap(r, *c) <= kMargin) {
                ++grazes;
                continue;
            }
            if (!ourSet.count(c) && Spurious(r, every, c)) {
                ++spurious;
                continue;
            }
            if (bad++ < 5)
                std::fprintf(stderr, "all hits differ: ours %zu, Bullet %zu, gap %.4f, only %s\n",
                             ourSet.size(), bulletSet.size(), RayGap(r, *c),
                             ourSet.count(c) ? "ours" : "Bullet's");
        }
    }
    std::fprintf(stderr,
                 "ray check: %d rays; %d hits within Bullet's margin of an edge counted on one side only; "
                 "%d false hits of Bullet's stock test away from any surface (each on a collider Bullet "
                 "holds where we do, and missed by Bullet's own GJK ray cast)\n",
                 kRays, grazes, spurious);
    if (bad) std::fprintf(stderr, "RAY CHECK FAILED: %d differences from Bullet's rayTest\n", bad);
    return bad == 0;
}

constexpr float kSphereRadius = 50.0f;
constexpr int kSphereCentres = 64;

// What Bullet's contactTest finds around a probe. It hands its callback every pair that its
// closest-point algorithm (GJK, for a sphere against a box) finds within reach, touching or not,
// each point with its distance: only those at 0 or less touch.
struct BulletContacts : btCollisionWorld::ContactResultCallback {
    explicit BulletContacts(const btCollisionObject& p) : probe(&p) {}
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        const btCollisionObject* other =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        ++reported;
        if (cp.getDistance() <= 0) touching.push_back(other);
        return 0;
    }
    // Each collider once.
    const std::vector<const btCollisionObject*>& Touching() {
        std::sort(touching.begin(), touching.end());
        touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
        return touching;
    }
    const btCollisionObject* probe;
    std::vector<const btCollisionObject*> touching;
    size_t reported = 0;
};

// The check: the same colliders in our sphere overlap as touch Bullet's sphere, but for those
// whose surface lies within Bullet's margin of the sphere's.
bool SameOverlaps(BenchScene& s) {
    btSphereShape sphere(kSphereRadius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    size_t count = 0, reported = 0;
    int grazes = 0, bad = 0;
    for (int i = 0; i < kSphereCentres; ++i) {
        const Vec3 c = s.rays[static_cast<size_t>(i)].origin;
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(c)));
        BulletContacts cb(probe);
        s.world->Dynamics().contactTest(&probe, cb);
        reported += cb.reported;
        std::set<Collider*> theirs, mine;
        for (const btCollisionObject* co : cb.Touching()) theirs.insert(ColliderOf(co));
        for (Collider* col : Physics::OverlapSphere(c, kSphereRadius)) mine.insert(col);
        count += mine.size();
        std::vector<Collider*> diff;
        std::set_symmetric_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                                      std::back_inserter(diff));
        for (Collider* col : diff) {
            const float gap = Vec3::Distance(col->ClosestPoint(c), c) - kSphereRadius;
            if (std::abs(gap) <= kMargin) {
                ++grazes;
            } else if (bad++ < 5) {
                std::fprintf(stderr, "overlap differs: only %s, %.4f from the sphere\n",
                             mine.count(col) ? "ours" : "Bullet's", gap);
            }
        }
    }
    std::fprintf(
        stderr,
        "overlap check: %d spheres of %.0f, %.1f colliders each; %d within Bullet's margin counted on one "
        "side only; Bullet's contactTest reported %.1f pairs each, touching or not\n",
        kSphereCentres, kSphereRadius, static_cast<double>(count) / kSphereCentres, grazes,
        static_cast<double>(reported) / kSphereCentres);
    if (bad) std::fprintf(stderr, "OVERLAP CHECK FAILED: %d differences from Bullet's contactTest\n", bad);
    return bad == 0;
}

void Counters(benchmark::State& state, int64_t rays) {
    state.counters["ns_per_ray"] = benchmark::Counter(
        static_cast<double>(rays), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rays_per_s"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}

void BM_RayFirstHit_Ours(benchmark::State& state) {
    auto& s = Scene();
    const float length = static_cast<float>(state.range(0));
    RaycastHit hit;
    size_t i = 0;
    int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Physics::Raycast(s.rays[i], hit, length, Physics::AllLayers));
        i = (i + 1) % s.rays.size();
        ++n;
    }
    Counters(state, n);
}

void BM_RayFirstHit_BulletRayTest(benchmark::State& state) {
    auto& s = Scene();
    auto& world = s.world->Dynamics();
    const float length = static_cast<float>(state.range(0));
    size_t i = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const Ray& r = s.rays[i];
        const btVector3 from = Bt(r.origin), to = Bt(r.origin + r.direction * length);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        world.rayTest(from, to, cb);
        benchmark::DoNotOptimize(cb.m_closestHitFraction);
        i = (i + 1) % s.rays.size();
        ++n;
    }
    Counters(state, n);
}

void BM_RayAllHits_Ours(benchmark::State& state) {
    auto& s = Scene();
    std::vector<RaycastHit> all;
    size_t i = 0, hits = 0;
    int64_t n = 0;
    for (auto _ : state) {
        hits += static_cast<size_t>(Physics::RaycastAll(s.rays[i], all, kRayLength, Physics::AllLayers));
        i = (i + 1) % s.rays.size();
        ++n;
    }
    Counters(state, n);
    state.counters["hits_per_ray"] = static_cast<double>(hits) / static_cast<double>(n);
}

// The nearest hits into a buffer, as the fighters' sight rays ask (64 places, rarely all filled).
void BM_RayBuffer_Ours(benchmark::State& state) {
    auto& s = Scene();
    std::array<RaycastHit, 64> buffer;
    size_t i = 0, hits = 0;
    int64_t n = 0;
    for (auto _ : state) {
        hits +=
            static_cast<size_t>(Physics::RaycastNonAlloc(s.rays[i], buffer, kRayLength, Physics::AllLayers));
        i = (i + 1) % s.rays.size();
        ++n;
    }
    state.counters["hits_per_ray"] = static_cast<double>(hits) / static_cast<double>(n);
    Counters(state, n);
}

void BM_RayAllHits_BulletRayTest(benchmark::State& state) {
    auto& s = Scene();
    auto& world = s.world->Dynamics();
    size_t i = 0, hits = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const Ray& r = s.rays[i];
        const btVector3 from = Bt(r.origin), to = Bt(r.origin + r.direction * kRayLength);
        btCollisionWorld::AllHitsRayResultCallback cb(from, to);
        world.rayTest(from, to, cb);
        hits += static_cast<size_t>(cb.m_collisionObjects.size());
        i = (i + 1) % s.rays.size();
        ++n;
    }
    Counters(state, n);
    state.counters["hits_per_ray"] = static_cast<double>(hits) / static_cast<double>(n);
}

void BM_OverlapSphere50_Ours(benchmark::State& state) {
    auto& s = Scene();
    std::vector<Collider*> buffer(16384);
    size_t i = 0, found = 0;
    int64_t n = 0;
    for (auto _ : state) {
        found += static_cast<size_t>(Physics::OverlapSphereNonAlloc(s.rays[i].origin, kSphereRadius, buffer));
        i = (i + 1) % kSphereCentres;
        ++n;
    }
    state.counters["colliders"] = static_cast<double>(found) / static_cast<double>(n);
    state.counters["ns_per_collider"] = benchmark::Counter(
        static_cast<double>(found), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OverlapSphere50_BulletContactTest(benchmark::State& state) {
    auto& s = Scene();
    btSphereShape sphere(kSphereRadius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    size_t i = 0, found = 0, reported = 0;
    int64_t n = 0;
    for (auto _ : state) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(s.rays[i].origin)));
        BulletContacts cb(probe);
        s.world->Dynamics().contactTest(&probe, cb);
        found += cb.Touching().size();
        reported += cb.reported;
        i = (i + 1) % kSphereCentres;
        ++n;
    }
    state.counters["colliders"] = static_cast<double>(found) / static_cast<double>(n);
    state.counters["reported"] = static_cast<double>(reported) / static_cast<double>(n);
}

// Sphere and capsule casts from the rays' origins along their directions: a sphere of a
// character's radius, and a standing character's capsule. Only starts that touch nothing are
// used, as our casts (like the motor's) leave out what the shape touches where it starts.
constexpr float kCastRadius = 0.4f;
constexpr float kCastLength = 5.0f;
constexpr int kCasts = 1024;

struct Cast {
    Vec3 a, b, d;
};

const std::vector<Cast>& Casts(bool capsule) {
    static std::vector<Cast> sphere, caps;
    auto& v = capsule ? caps : sphere;
    if (!v.empty()) return v;
    for (const Ray& r : Scene().rays) {
        Cast c{r.origin, r.origin + (capsule ? Vec3{0, 1.0f, 0} : Vec3{}), r.direction};
        if (Physics::CheckCapsule(c.a, c.b, kCastRadius, Physics::AllLayers)) continue;
        v.push_back(c);
        if (static_cast<int>(v.size()) == kCasts) break;
    }
    return v;
}

btTransform CastPose(const Cast& c, Vec3 at) {
    Vec3 mid = at + (c.b - c.a) * 0.5f;
    return btTransform(btQuaternion::getIdentity(), Bt(mid));
}

// Bullet's convex cast of the same shape: the nearest collider and the distance moved.
bool BulletCast(BenchScene& s, const btConvexShape& shape, const Cast& c, float length, Collider*& col,
                float& dist) {
    btTransform from = CastPose(c, c.a), to = CastPose(c, c.a + c.d * length);
    btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
    s.world->Dynamics().convexSweepTest(&shape, from, to, cb);
    if (!cb.hasHit()) return false;
    col = ColliderOf(cb.m_hitCollisionObject);
    dist = cb.m_closestHitFraction * length;
    return true;
}

bool OurCast(const Cast& c, float length, RaycastHit& hit) {
    if (c.a == c.b) return Physics::SphereCast(c.a, kCastRadius, c.d, hit, length, Physics::AllLayers);
    return Physics::CapsuleCast(c.a, c.b, kCastRadius, c.d, hit, length, Physics::AllLayers);
}

// The check: the same nearest collider at the same distance, but where two colliders lie within
// Bullet's margin of each other along the cast, or the cast only grazes one.
bool SameCastHits(BenchScene& s, bool capsule) {
    btSphereShape sphere(kCastRadius);
    btCapsuleShape caps(kCastRadius, 1.0f);
    const btConvexShape& shape = capsule ? static_cast<const btConvexShape&>(caps) : sphere;
    int bad = 0, grazes = 0, hits = 0;
    for (const Cast& c : Casts(capsule)) {
        RaycastHit hit;
        Collider* theirs = nullptr;
        float theirDist = 0;
        const bool ours = OurCast(c, kCastLength, hit);
        const bool bullet = BulletCast(s, shape, c, kCastLength, theirs, theirDist);
        hits += ours;
        // How near the cast's path comes to a collider: the capsule moved to where it is closest.
        auto gap = [&](Collider* col) {
            float lo = 0, hi = kCastLength;
            auto at = [&](float t) {
                Vec3 a = c.a + c.d * t, b = c.b + c.d * t;
                float best = 1e9f;
                for (int k = 0; k <= 16; ++k) {
                    Vec3 p = Vec3::Lerp(a, b, k / 16.0f);
                    best = std::min(best, Vec3::Distance(col->ClosestPoint(p), p));
                }
                return best - kCastRadius;
            };
            for (int i = 0; i < 60; ++i) {
                float x = lo + (hi - lo) / 3, y = hi - (hi - lo) / 3;
                (at(x) < at(y) ? hi : lo) = (at(x) < at(y) ? y : x);
            }
            return at((lo + hi) / 2);
        };
        bool same = ours == bullet;
        // Measured across the surface: a grazing cast turns Bullet's tolerance into a long stretch.
        if (same && ours && hit.collider.Get() == theirs)
            same = std::abs((hit.distance - theirDist) * Vec3::Dot(c.d, hit.normal)) <= kMargin;
        else if (same && ours)
            same = std::abs(hit.distance - theirDist) <= kMargin || gap(theirs) <= kMargin ||
                   gap(hit.collider.Get()) <= kMargin;
        else if (!same)
            same = gap(ours ? hit.collider.Get() : theirs) <= kMargin;
        if (same && (ours != bullet || (ours && hit.collider.Get() != theirs))) ++grazes;
        if (!same && bad++ < 5) {
            auto clearance = [&](Collider* col, float t) {
                Vec3 a = c.a + c.d * t, b = c.b + c.d * t;
                float best = 1e9f;
                for (int k = 0; k <= 64; ++k) {
                    Vec3 p = Vec3::Lerp(a, b, k / 64.0f);
                    best = std::min(best, Vec3::Distance(col->ClosestPoint(p), p));
                }
                return best - kCastRadius;
            };
            std::fprintf(stderr,
                         "%s cast differs: ours %d at %.4f, Bullet %d at %.4f, same collider %d; clearance "
                         "at ours %.4f, at Bullet's %.4f (%s)\n",
                         capsule ? "capsule" : "sphere", ours, ours ? hit.distance : 0.0f, bullet, theirDist,
                         ours && bullet && hit.collider.Get() == theirs,
                         ours ? clearance(hit.collider.Get(), hit.distance) : -1.0f,
                         bullet ? clearance(theirs, theirDist) : -1.0f,
                         ours ? std::string(hit.collider->TypeName()).c_str() : "-");
        }
    }
    std::fprintf(stderr,
                 "%s cast check: %zu casts of %.0f, %d hits; %d within Bullet's margin on one side only\n",
                 capsule ? "capsule" : "sphere", Casts(capsule).size(), kCastLength, hits, grazes);
    if (bad) std::fprintf(stderr, "CAST CHECK FAILED: %d differences from Bullet's convexSweepTest\n", bad);
    return bad == 0;
}

template <bool Capsule>
void BM_Cast_Ours(benchmark::State& state) {
    const auto& casts = Casts(Capsule);
    RaycastHit hit;
    size_t i = 0;
    int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OurCast(casts[i], kCastLength, hit));
        i = (i + 1) % casts.size();
        ++n;
    }
    state.counters["ns_per_cast"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <bool Capsule>
void BM_Cast_BulletConvexSweep(benchmark::State& state) {
    auto& s = Scene();
    const auto& casts = Casts(Capsule);
    btSphereShape sphere(kCastRadius);
    btCapsuleShape caps(kCastRadius, 1.0f);
    const btConvexShape& shape = Capsule ? static_cast<const btConvexShape&>(caps) : sphere;
    size_t i = 0;
    int64_t n = 0;
    for (auto _ : state) {
        Collider* col;
        float dist;
        benchmark::DoNotOptimize(BulletCast(s, shape, casts[i], kCastLength, col, dist));
        i = (i + 1) % casts.size();
        ++n;
    }
    state.counters["ns_per_cast"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_NavMeshBuild(benchmark::State& state) {
    auto& s = Scene();
    NavBuildConfig config;
    for (auto _ : state) {
        NavMeshPtr mesh = NavMeshBuilder::Build(NavigationSystem::Gather(s.engine->Rt(), nullptr), config,
                                                static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(mesh.get());
    }
    state.counters["threads"] = static_cast<double>(state.range(0));
}

// Start and goal pairs whose paths have at least `corners` corners.
const std::vector<std::pair<Vec3, Vec3>>& PathPairs(int corners) {
    static std::map<int, std::vector<std::pair<Vec3, Vec3>>> cache;
    auto& v = cache[corners];
    if (!v.empty()) return v;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-150, 150);
    NavMeshPath path;
    NavMeshHit a, b;
    for (int tries = 0; tries < 200000 && v.size() < 256; ++tries) {
        if (!NavMesh::SamplePosition({u(rng), 0, u(rng)}, a, 2.0f) ||
            !NavMesh::SamplePosition({u(rng), 0, u(rng)}, b, 2.0f))
            continue;
        if (NavMesh::CalculatePath(a.position, b.position, NavMesh::AllAreas, path) &&
            path.Status() == NavMeshPathStatus::PathComplete && path.CornerCount() >= corners &&
            path.CornerCount() < corners * 2)
            v.emplace_back(a.position, b.position);
    }
    return v;
}

template <int N>
void BM_PathQuery(benchmark::State& state) {
    auto& s = Scene();
    (void)s;
    const auto& pairs = PathPairs(N);
    if (pairs.empty()) {
        state.SkipWithError("no path with that many corners");
        return;
    }
    NavMeshPath path;
    std::array<Vec3, N> corners;
    size_t i = 0, total = 0;
    double length = 0;
    int64_t n = 0;
    for (auto _ : state) {
        NavMesh::CalculatePath(pairs[i].first, pairs[i].second, NavMesh::AllAreas, path);
        total += static_cast<size_t>(path.GetCornersNonAlloc(corners));
        length += path.Length();
        i = (i + 1) % pairs.size();
        ++n;
    }
    state.counters["corners_read"] = static_cast<double>(total) / static_cast<double>(n);
    state.counters["path_length"] = length / static_cast<double>(n);
}

BENCHMARK(BM_RayFirstHit_Ours)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RayFirstHit_BulletRayTest)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RayAllHits_Ours)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RayAllHits_BulletRayTest)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RayBuffer_Ours)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_OverlapSphere50_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapSphere50_BulletContactTest)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Cast_Ours, false)->Name("BM_SphereCast_Ours")->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Cast_BulletConvexSweep, false)
    ->Name("BM_SphereCast_BulletConvexSweep")
    ->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Cast_Ours, true)->Name("BM_CapsuleCast_Ours")->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Cast_BulletConvexSweep, true)
    ->Name("BM_CapsuleCast_BulletConvexSweep")
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_NavMeshBuild)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_PathQuery, 16)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PathQuery, 32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hp

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto& s = hp::Scene();
    std::fprintf(stderr, "scene: %d boxes, %d capsules, ground; navigation mesh %s\n", s.boxes, s.capsules,
                 hp::NavMesh::HasMesh() ? "built" : "MISSING");
    if (!hp::SameHits(s)) return 1;
    std::fprintf(stderr, "ray check passed: the same first hits and hit sets as Bullet's rayTest\n");
    if (!hp::SameOverlaps(s)) return 1;
    std::fprintf(stderr, "overlap check passed: the same colliders as touch Bullet's sphere\n");
    if (!hp::SameCastHits(s, false) || !hp::SameCastHits(s, true)) return 1;
    std::fprintf(stderr, "cast check passed: the same first hits as Bullet's convexSweepTest\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
