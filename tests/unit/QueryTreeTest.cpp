// The query tree against brute force: random boxes, spheres and capsules, random rays and volumes.
// Whatever the tree walks must find exactly what testing every shape finds, through builds,
// colliders that join late, leave or start moving; and its structure must stay sound throughout.
#include "host/physics/QueryTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "host/physics/ColliderProxy.h"
#include "host/physics/ShapeQueries.h"

namespace hp {
namespace {

class QueryTreeTest : public ::testing::Test {
protected:
    std::mt19937 rng{20261224};
    float U(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
    Vec3 Point(float r) { return {U(-r, r), U(-r, r), U(-r, r)}; }
    Vec3 Direction() {
        for (;;) {
            const Vec3 d = Point(1);
            if (d.SqrMagnitude() > 0.01f && d.SqrMagnitude() <= 1) return d.Normalized();
        }
    }

    // A random shape at p: mostly small, some long and thin, now and then a floor-sized slab.
    void Place(ColliderProxy& c, Vec3 p) {
        ShapeFrame& f = c.frame;
        f.kind = static_cast<ColliderShape>(std::uniform_int_distribution<int>(0, 2)(rng));
        f.pos = p;
        f.rot = Quat::Euler(U(-180, 180), U(-180, 180), U(-180, 180));
        f.invRot = f.rot.Inverse();
        const float size = rng() % 25 == 0 ? 60.0f : (rng() % 4 == 0 ? 8.0f : 1.5f);
        f.half = {U(0.05f, size), U(0.05f, 1.5f), U(0.05f, size)};
        f.radius = U(0.05f, std::min(size, 3.0f));
        f.segHalf = U(0, size);
        f.axis = std::uniform_int_distribution<int>(0, 2)(rng);
        ShapeQueries::Bounds(f, c.lo, c.hi);
    }
    ColliderProxy& Add(bool dynamic, Vec3 p) {
        _all.push_back(std::make_unique<ColliderProxy>());
        ColliderProxy& c = *_all.back();
        Place(c, p);
        _tree.Insert(c, dynamic);
        _in.insert(&c);
        return c;
    }
    void Drop(ColliderProxy& c) {
        _tree.Remove(c);
        _in.erase(&c);
    }

    // The collider a walk hands over as the nearest along o + t d, its shapes tested by their
    // frames, with tmax lowered to its hit: the first-hit walk, or else the nearest-first one.
    const ColliderProxy* NearestBy(bool first, Vec3 o, Vec3 d, float& tmax) {
        const ColliderProxy* hit = nullptr;
        auto nearest = [&](ColliderProxy& c, const ShapeFrame& f, float& t) {
            float th;
            Vec3 n;
            if (ShapeQueries::Ray(f, o, d, t, th, n) && (!hit || th < t)) {
                t = th;
                hit = &c;
            }
        };
        if (first)
            _tree.RayFirst(o, d, tmax, nearest);
        else
            _tree.Ray(o, d, tmax, nearest);
        return hit;
    }

    static bool Overlap(Vec3 alo, Vec3 ahi, Vec3 lo, Vec3 hi) {
        return alo.x <= hi.x && ahi.x >= lo.x && alo.y <= hi.y && ahi.y >= lo.y && alo.z <= hi.z &&
               ahi.z >= lo.z;
    }
    static bool Overlap(const ColliderProxy& c, Vec3 lo, Vec3 hi) { return Overlap(c.lo, c.hi, lo, hi); }
    static float BoxDistSq(const ColliderProxy& c, Vec3 p) {
        const float dx = std::max({c.lo.x - p.x, p.x - c.hi.x, 0.0f});
        const float dy = std::max({c.lo.y - p.y, p.y - c.hi.y, 0.0f});
        const float dz = std::max({c.lo.z - p.z, p.z - c.hi.z, 0.0f});
        return dx * dx + dy * dy + dz * dz;
    }

    static float BoxFarSq(const ColliderProxy& c, Vec3 p) {
        const float dx = std::max(p.x - c.lo.x, c.hi.x - p.x), dy = std::max(p.y - c.lo.y, c.hi.y - p.y),
                    dz = std::max(p.z - c.lo.z, c.hi.z - p.z);
        return dx * dx + dy * dy + dz * dz;
    }

    // Rays, first hit and all hits, boxes and spheres, each against every collider in turn.
    void Compare(int queries) {
        ASSERT_EQ(_tree.Validate(), "");
        for (int q = 0; q < queries; ++q) {
            SCOPED_TRACE(q);
            const Vec3 o = Point(40), d = Direction();
            const float reach = q % 3 == 0 ? 1e4f : U(1, 40);

            // Nearest: the walk lowers its reach at each hit, as the world's ray does.
            float tmax = reach, best = reach;
            const ColliderProxy* hit = nullptr;
            _tree.Ray(o, d, tmax, [&](ColliderProxy& c, const ShapeFrame& f, float& t) {
                float th;
                Vec3 n;
                if (ShapeQueries::Ray(f, o, d, t, th, n) && th < t) {
                    t = th;
                    hit = &c;
                }
            });
            const ColliderProxy* want = nullptr;
            std::set<const ColliderProxy*> every;
            for (const ColliderProxy* c : _in) {
                float th;
                Vec3 n;
                if (!ShapeQueries::Ray(c->frame, o, d, reach, th, n)) continue;
                every.insert(c);
                if (th < best) {
                    best = th;
                    want = c;
                }
            }
            EXPECT_EQ(hit != nullptr, want != nullptr);
            if (hit && want) { EXPECT_FLOAT_EQ(tmax, best) << "the tree's nearest is the nearest"; }

            std::set<const ColliderProxy*> all;
            float allMax = reach;
            _tree.RayAll(o, d, allMax, [&](ColliderProxy& c, const ShapeFrame& f, float& t) {
                float th;
                Vec3 n;
                if (ShapeQueries::Ray(f, o, d, t, th, n)) {
                    EXPECT_TRUE(all.insert(&c).second) << "visited twice";
                }
            });
            EXPECT_EQ(all, every);
            {
                // The all-hits walk testing the tree's boxes itself: the same colliders, each at the
                // distance and with the face its own shape test gives, to the bit.
                struct Every {
                    Vec3 o, d;
                    std::map<const ColliderProxy*, std::pair<float, Vec3>> hits;
                    void operator()(ColliderProxy& c, const ShapeFrame& f, float& t) {
                        float th;
                        Vec3 n;
                        if (ShapeQueries::Ray(f, o, d, t, th, n)) hits[&c] = {th, n};
                    }
                    void operator()(ColliderProxy& c, const QueryTree::BoxHit& h, float&) {
                        const Quat inv{h.invRot[0], h.invRot[1], h.invRot[2], h.invRot[3]};
                        hits[&c] = {h.t, inv.Inverse() * (ShapeTests::AxisVector(h.axis) * h.sign)};
                    }
                } tested{o, d, {}};
                float everyMax = reach;
                _tree.RayAll(o, d, everyMax, tested);
                EXPECT_EQ(tested.hits.size(), every.size()) << "all-hits walk testing boxes";
                for (const auto& [c, hit] : tested.hits) {
                    float th = -1;
                    Vec3 n;
                    EXPECT_TRUE(every.count(c) && ShapeQueries::Ray(c->frame, o, d, reach, th, n))
                        << "all-hits walk testing boxes";
                    EXPECT_EQ(hit.first, th);
                    EXPECT_TRUE(hit.second == n)
                        << hit.second.x << " " << hit.second.y << " " << hit.second.z;
                }
            }

            const Vec3 c = Point(35), e{U(0, 15), U(0, 15), U(0, 15)};
            std::set<const ColliderProxy*> inBox, wantBox;
            _tree.Box(c - e, c + e, [&](ColliderProxy& p) { inBox.insert(&p); });
            for (const ColliderProxy* p : _in)
                if (Overlap(*p, c - e, c + e)) wantBox.insert(p);
            EXPECT_TRUE(std::includes(inBox.begin(), inBox.end(), wantBox.begin(), wantBox.end()));
            // What it adds may only graze: the flat tree keeps its boxes a hair wide (a relative
            // 1e-5); a moving collider's leaf is loose, and kept while what moves stays inside it.
            const Vec3 hair{5e-3f, 5e-3f, 5e-3f};
            for (const ColliderProxy* p : inBox) {
                if (wantBox.count(p)) continue;
                if (p->dynamicLeaf) {
                    const btVector3 &lo = p->leaf->volume.Mins(), &hi = p->leaf->volume.Maxs();
                    EXPECT_TRUE(Overlap({lo.x(), lo.y(), lo.z()}, {hi.x(), hi.y(), hi.z()}, c - e, c + e));
                } else {
                    EXPECT_TRUE(Overlap(*p, c - e - hair, c + e + hair));
                }
            }

            const float r = U(0, 20);
            std::set<const ColliderProxy*> near, wantNear;
            _tree.Sphere(c, r, [&](ColliderProxy& p, const ShapeFrame&, bool inside) {
                near.insert(&p);
                if (inside) {
                    EXPECT_LE(BoxFarSq(p, c), r * r * (1 + 1e-5f)) << "said to lie inside, and does not";
                }
            });
            for (const ColliderProxy* p : _in)
                if (BoxDistSq(*p, c) <= r * r * (1 - 1e-5f)) wantNear.insert(p);
            EXPECT_TRUE(std::includes(near.begin(), near.end(), wantNear.begin(), wantNear.end()));
            if (HasFailure()) return;
        }
    }

    QueryTree _tree;
    std::vector<std::unique_ptr<ColliderProxy>> _all;
    std::set<ColliderProxy*> _in;
};

TEST_F(QueryTreeTest, FindsWhatTestingEveryShapeFindsThroughBuildsJoinsLeavesAndMoves) {
    // A town's worth: scattered shapes, tight heaps of them (leaves of several), and a heap
    // sharing one centre (no axis splits it).
    for (int i = 0; i < 300; ++i) Add(false, Point(30));
    for (int heap = 0; heap < 60; ++heap) {
        const Vec3 at = Point(30);
        for (int i = 0; i < 5; ++i) Add(false, at + Point(0.5f));
    }
    for (int i = 0; i < 12; ++i) Add(false, {5, 5, 5});
    ASSERT_EQ(_tree.Validate(), "");
    Compare(50);  // before any build: the newcomers are walked one by one
    _tree.Optimize();
    Compare(400);

    // Late static colliders wait outside the flat tree; some leave, blanking their items.
    for (int i = 0; i < 10; ++i) Add(false, Point(30));
    std::vector<ColliderProxy*> in(_in.begin(), _in.end());
    std::shuffle(in.begin(), in.end(), rng);
    for (int i = 0; i < 40; ++i) Drop(*in[i]);
    Compare(200);

    // Moving colliders leave the static trees for the dynamic one, and move on from there: a
    // little (inside their loose leaves) or far.
    for (int i = 0; i < 30; ++i) Add(true, Point(30));
    for (int round = 0; round < 2; ++round) {
        in.assign(_in.begin(), _in.end());
        std::shuffle(in.begin(), in.end(), rng);
        for (int i = 0; i < 80; ++i) {
            ColliderProxy& c = *in[i];
            Place(c, (c.lo + c.hi) * 0.5f + Point(i % 2 ? 0.05f : 10));
            _tree.Update(c);
        }
        Compare(100);
    }

    // Enough change for the world's upkeep to rebuild, and then everything leaves.
    for (int i = 0; i < 40; ++i) Add(false, Point(30));
    _tree.Maintain();
    Compare(200);
    _tree.Optimize();
    Compare(100);
    for (auto& c : _all)
        if (_in.count(c.get())) Drop(*c);
    Compare(20);
    _tree.Optimize();
    Compare(20);
}

// The moving colliders' tree is walked with a stack the walks share. A walk started from a visit
// (a box round each collider a ray meets) must leave the visiting walk whole, and a heap of the
// same box (Bullet's tree then grows about one level deeper for each) outgrows its first slots.
TEST_F(QueryTreeTest, MovingTreeWalksStayWholeWhenDeepOrStartedFromAVisit) {
    for (int i = 0; i < 200; ++i) Add(true, Point(30));
    ColliderProxy& first = Add(true, {0, 0, 0});
    for (int i = 0; i < 400; ++i) {
        _all.push_back(std::make_unique<ColliderProxy>());
        ColliderProxy& c = *_all.back();
        c.frame = first.frame;
        c.lo = first.lo;
        c.hi = first.hi;
        _tree.Insert(c, true);
        _in.insert(&c);
    }
    ASSERT_EQ(_tree.Validate(), "");
    // Every collider whose box overlaps [lo, hi] is found, once.
    auto box = [&](Vec3 lo, Vec3 hi) {
        std::multiset<const ColliderProxy*> found;
        _tree.MovingBox(lo, hi, [&](ColliderProxy& c) { found.insert(&c); });
        for (const ColliderProxy* c : _in)
            if (Overlap(*c, lo, hi)) { EXPECT_EQ(found.count(c), 1u); }
        return found;
    };
    const auto heap = box(first.lo, first.hi);
    EXPECT_GE(heap.size(), 401u);
    // Walks started from visits, a hundred deep: together they outgrow the stack's first slots
    // while every walk below still holds its own.
    std::function<void(int)> nest = [&](int level) {
        std::multiset<const ColliderProxy*> found;
        bool deeper = false;
        _tree.MovingBox(first.lo, first.hi, [&](ColliderProxy& c) {
            found.insert(&c);
            if (!deeper && level < 100) {
                deeper = true;
                nest(level + 1);
            }
        });
        EXPECT_EQ(found, heap) << "at depth " << level;
    };
    nest(0);
    for (int q = 0; q < 24; ++q) {
        SCOPED_TRACE(q);
        const Vec3 o = Point(40), d = q % 4 ? Direction() : (Vec3{} - o).Normalized();
        std::map<const ColliderProxy*, std::multiset<const ColliderProxy*>> fromVisits;
        auto ray = [&](bool nested) {
            std::vector<const ColliderProxy*> visited;
            float tmax = 1e4f;
            _tree.RayAll(o, d, tmax, [&](ColliderProxy& c, const ShapeFrame&, float&) {
                visited.push_back(&c);
                if (nested) fromVisits[&c] = box(c.lo, c.hi);
            });
            return visited;
        };
        const auto alone = ray(false);
        EXPECT_EQ(ray(true), alone) << "the ray's walk is whole after the walks of its visits";
        for (const auto& [c, found] : fromVisits) EXPECT_EQ(found, box(c->lo, c->hi));
        if (HasFailure()) return;
    }
}

// Short walks start from a cell's entry rather than the top, and first-hit walks try a short reach
// before the rest: a town-like tree (a ground slab, streets of small blocks) against brute force,
// with rays of every length from nothing to no limit, from inside shapes and from outside the
// tree's box, along the axes and slanted, and boxes swept the same way.
TEST_F(QueryTreeTest, ShortAndFirstHitWalksFindWhatTestingEveryShapeFinds) {
    ColliderProxy& ground = Add(false, {0, -0.5f, 0});
    ground.frame.kind = ColliderShape::Box;
    ground.frame.rot = ground.frame.invRot = Quat{};
    ground.frame.half = {80, 0.5f, 80};
    ShapeQueries::Bounds(ground.frame, ground.lo, ground.hi);
    _tree.Remove(ground);
    _tree.Insert(ground, false);
    for (int i = 0; i < 600; ++i) Add(false, {U(-75, 75), U(0, 4), U(-75, 75)});
    _tree.Optimize();
    ASSERT_EQ(_tree.Validate(), "");

    const float kInf = std::numeric_limits<float>::infinity();
    // (A count that neither 4 nor 5 divides, so that each reach meets every kind of origin and
    // direction.)
    const float reaches[] = {0,     1e-3f, 0.5f,  2,  5,  9.9f, 10,  10.1f, 15,
                             19.9f, 20,    20.1f, 30, 60, 100,  400, kInf};
    const Vec3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<ColliderProxy*> in(_in.begin(), _in.end());
    for (int q = 0; q < 4250; ++q) {
        SCOPED_TRACE(q);
        // From open ground, from inside a shape, or from outside the tree's box.
        Vec3 o = q % 5 == 0   ? (in[rng() % in.size()]->lo + in[rng() % in.size()]->hi) * 0.5f
                 : q % 5 == 1 ? Vec3{U(-120, 120), U(-20, 30), U(-120, 120)}
                              : Vec3{U(-78, 78), U(0.1f, 5), U(-78, 78)};
        const Vec3 d = q % 4 == 0
                           ? axes[rng() % 6]
                           : (q % 4 == 1 ? Vec3::Scale(Direction(), {1, 0.1f, 1}).Normalized() : Direction());
        const float reach = reaches[q % std::size(reaches)];

        float best = reach;
        const ColliderProxy* want = nullptr;
        Vec3 wantNormal;
        std::set<const ColliderProxy*> every;
        for (const ColliderProxy* c : _in) {
            float th;
            Vec3 n;
            if (!ShapeQueries::Ray(c->frame, o, d, reach, th, n)) continue;
            every.insert(c);
            if (th < best || (th == best && !want)) {
                best = th;
                want = c;
                wantNormal = n;
            }
        }
        {
            // A callback that lets the walk test the tree's boxes itself: the same nearest hit,
            // and the same face.
            struct Tested {
                Vec3 o, d;
                const ColliderProxy* hit = nullptr;
                Vec3 n;
                void operator()(ColliderProxy& c, const ShapeFrame& f, float& t) {
                    float th;
                    Vec3 nn;
                    if (ShapeQueries::Ray(f, o, d, t, th, nn) && (!hit || th < t)) {
                        t = th;
                        hit = &c;
                        n = nn;
                    }
                }
                void operator()(ColliderProxy& c, const QueryTree::BoxHit& h, float& t) {
                    if (hit && h.t >= t) return;
                    t = h.t;
                    hit = &c;
                    const Quat inv{h.invRot[0], h.invRot[1], h.invRot[2], h.invRot[3]};
                    n = inv.Inverse() * (ShapeTests::AxisVector(h.axis) * h.sign);
                }
            } tested{o, d, nullptr, {}};
            float tmax = reach;
            _tree.RayFirst(o, d, tmax, tested);
            EXPECT_EQ(tested.hit != nullptr, want != nullptr) << "first-hit walk testing boxes";
            if (tested.hit && want) {
                EXPECT_FLOAT_EQ(tmax, best) << "first-hit walk testing boxes";
                if (tested.hit == want) {
                    EXPECT_FLOAT_EQ(tested.n.x, wantNormal.x);
                    EXPECT_FLOAT_EQ(tested.n.y, wantNormal.y);
                    EXPECT_FLOAT_EQ(tested.n.z, wantNormal.z);
                }
            }
        }
        for (int first = 0; first < 2; ++first) {
            float tmax = reach;
            const ColliderProxy* hit = NearestBy(first != 0, o, d, tmax);
            EXPECT_EQ(hit != nullptr, want != nullptr) << (first ? "first-hit walk" : "nearest walk");
            if (hit && want) { EXPECT_FLOAT_EQ(tmax, best) << (first ? "first-hit walk" : "nearest walk"); }
        }
        std::set<const ColliderProxy*> all;
        float allMax = reach;
        _tree.RayAll(o, d, allMax, [&](ColliderProxy& c, const ShapeFrame& f, float& t) {
            float th;
            Vec3 n;
            if (ShapeQueries::Ray(f, o, d, t, th, n)) all.insert(&c);
        });
        EXPECT_EQ(all, every);

        // A box swept along the ray: where it first meets each collider's box.
        const Vec3 ext{U(0, 1), U(0, 2), U(0, 1)};
        auto enters = [&](const ColliderProxy& c, float tmax, float& t) {
            float t0 = 0, t1 = tmax;
            const float lo[3] = {c.lo.x - ext.x, c.lo.y - ext.y, c.lo.z - ext.z};
            const float hi[3] = {c.hi.x + ext.x, c.hi.y + ext.y, c.hi.z + ext.z};
            const float oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
            for (int a = 0; a < 3; ++a) {
                if (dc[a] == 0) {
                    if (oc[a] < lo[a] || oc[a] > hi[a]) return false;
                    continue;
                }
                float ta = (lo[a] - oc[a]) / dc[a], tb = (hi[a] - oc[a]) / dc[a];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
            }
            t = t0;
            return t0 <= t1;
        };
        float sweptBest = reach;
        bool sweptAny = false;
        for (const ColliderProxy* c : _in) {
            float t;
            if (enters(*c, reach, t) && t <= sweptBest) {
                sweptBest = t;
                sweptAny = true;
            }
        }
        for (int first = 0; first < 2; ++first) {
            float tmax = reach, got = reach;
            bool any = false;
            auto nearest = [&](ColliderProxy& c, const ShapeFrame&, float& tm) {
                float t;
                if (enters(c, tm, t) && t <= got) {
                    got = tm = t;
                    any = true;
                }
            };
            if (first)
                _tree.SweptFirst(o, d, ext, tmax, QueryFilter{}, nearest);
            else
                _tree.Swept(o, d, ext, tmax, nearest);
            EXPECT_EQ(any, sweptAny) << (first ? "first-hit sweep" : "sweep");
            if (any && sweptAny) { EXPECT_FLOAT_EQ(got, sweptBest) << (first ? "first-hit sweep" : "sweep"); }
        }
        if (HasFailure()) return;
    }
}

// Short first-hit rays keep to what the tree holds now, between builds: colliders that turn into
// triggers (retagged in place) are passed over by rays that leave triggers out, and those that
// leave are never met; the nearest of the rest is found, to the bit, by either kind of callback.
TEST_F(QueryTreeTest, ShortFirstHitRaysSeeRetaggedAndLeavingCollidersBetweenBuilds) {
    for (int i = 0; i < 500; ++i) Add(false, {U(-60, 60), U(0, 4), U(-60, 60)});
    _tree.Optimize();
    std::vector<ColliderProxy*> in(_in.begin(), _in.end());
    std::shuffle(in.begin(), in.end(), rng);
    for (int i = 0; i < 80; ++i) in[static_cast<size_t>(i)]->trigger = true;
    _tree.RefreshTags();
    for (int i = 80; i < 160; ++i) Drop(*in[static_cast<size_t>(i)]);
    ASSERT_EQ(_tree.Validate(), "");

    struct Nearest {
        Vec3 o, d;
        const ColliderProxy* hit = nullptr;
        float t = 0;
        void Take(const ColliderProxy& c, float at, float& tm) {
            if (hit && at >= t) return;
            hit = &c;
            t = tm = at;
        }
        void operator()(ColliderProxy& c, const ShapeFrame& f, float& tm) {
            float th;
            Vec3 n;
            if (ShapeQueries::Ray(f, o, d, tm, th, n)) Take(c, th, tm);
        }
        void operator()(ColliderProxy& c, const QueryTree::BoxHit& h, float& tm) { Take(c, h.t, tm); }
    };
    const QueryFilter solid{~0u, false};
    for (int q = 0; q < 3000; ++q) {
        SCOPED_TRACE(q);
        const Vec3 o{U(-64, 64), U(0.1f, 4), U(-64, 64)};
        const Vec3 d = Vec3::Scale(Direction(), {1, 0.2f, 1}).Normalized();
        const float reach = q % 2 ? U(0.5f, 12) : U(12, 60);
        float best = reach;
        const ColliderProxy* want = nullptr;
        for (const ColliderProxy* c : _in) {
            float th;
            Vec3 n;
            if (!c->trigger && ShapeQueries::Ray(c->frame, o, d, reach, th, n) && th < best) {
                best = th;
                want = c;
            }
        }
        Nearest boxes{o, d};
        float tmax = reach;
        _tree.RayFirst(o, d, tmax, solid, boxes);
        float frameMax = reach;
        const ColliderProxy* frameHit = nullptr;
        _tree.RayFirst(o, d, frameMax, solid, [&](ColliderProxy& c, const ShapeFrame& f, float& tm) {
            float th;
            Vec3 n;
            if (ShapeQueries::Ray(f, o, d, tm, th, n) && (!frameHit || th < tm)) {
                tm = th;
                frameHit = &c;
            }
        });
        EXPECT_EQ(boxes.hit != nullptr, want != nullptr);
        EXPECT_EQ(frameHit != nullptr, want != nullptr);
        if (want && boxes.hit) {
            EXPECT_EQ(tmax, best);
            EXPECT_FALSE(boxes.hit->trigger);
        }
        if (want && frameHit) { EXPECT_EQ(frameMax, best); }
        if (HasFailure()) return;
    }
}

// Rays that start on faces and run along them: unrotated boxes with faces on a lattice, as a town's
// walls are, origins on the same lattice, directions along axes and diagonals (with -0 and
// not-a-number components), and reaches up to the largest float. Both walks find the nearest hit
// that testing every shape finds, or none where it finds none.
TEST_F(QueryTreeTest, RaysOnFacesAndAlongAxesFindWhatTestingEveryShapeFinds) {
    for (int i = 0; i < 400; ++i) {
        ColliderProxy& c = Add(false, {std::trunc(U(-40, 40)), std::trunc(U(0, 4)), std::trunc(U(-40, 40))});
        c.frame.kind = ColliderShape::Box;
        c.frame.rot = c.frame.invRot = Quat{};
        c.frame.half = {static_cast<float>(1 + rng() % 3) * 0.5f, 0.5f,
                        static_cast<float>(1 + rng() % 3) * 0.5f};
        ShapeQueries::Bounds(c.frame, c.lo, c.hi);
        _tree.Remove(c);
        _tree.Insert(c, false);
    }
    _tree.Optimize();
    ASSERT_EQ(_tree.Validate(), "");
    const float kInf = std::numeric_limits<float>::infinity();
    const float reaches[] = {0.25f, 1, 3, 7.5f, 12, 33, 1e6f, 1e30f, std::numeric_limits<float>::max(), kInf};
    const Vec3 dirs[] = {{1, 0, 0},
                         {-1, 0, 0},
                         {0, 1, 0},
                         {0, -1, 0},
                         {0, 0, 1},
                         {0, 0, -1},
                         {-0.0f, 0, 1},
                         {1, -0.0f, -0.0f},
                         {0.70710678f, 0, 0.70710678f},
                         {-0.70710678f, -0.0f, 0.70710678f},
                         {0.6f, 0.8f, 0},
                         {0, -0.6f, -0.8f},
                         {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    int hits = 0;
    for (int q = 0; q < 60000; ++q) {
        SCOPED_TRACE(q);
        const float step = q % 3 == 0 ? 1.0f : (q % 3 == 1 ? 0.5f : 0.25f);
        Vec3 o{std::round(U(-44, 44) / step) * step, std::round(U(-1, 5) / step) * step,
               std::round(U(-44, 44) / step) * step};
        if (q % 7 == 0) o = o * 1000.0f;
        const Vec3 d = dirs[rng() % std::size(dirs)];
        const float reach = reaches[rng() % std::size(reaches)];
        float best = reach;
        const ColliderProxy* want = nullptr;
        for (const ColliderProxy* c : _in) {
            float th;
            Vec3 nn;
            if (ShapeQueries::Ray(c->frame, o, d, reach, th, nn) && (th < best || (th == best && !want))) {
                best = th;
                want = c;
            }
        }
        for (int kind = 0; kind < 2; ++kind) {
            float tmax = reach;
            const ColliderProxy* hit = NearestBy(kind != 0, o, d, tmax);
            hits += hit != nullptr;
            EXPECT_EQ(hit != nullptr, want != nullptr)
                << (kind ? "first-hit walk" : "nearest walk") << " from " << o.x << " " << o.y << " " << o.z
                << " along " << d.x << " " << d.y << " " << d.z << " reach " << reach;
            if (hit && want) { EXPECT_EQ(tmax, best) << (kind ? "first-hit walk" : "nearest walk"); }
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(hits, 10000) << "too few rays met a box to show anything";
}

}  // namespace

}  // namespace hp
