// Rays and overlaps: nearest hits, lengths, layers, triggers, buffers and their order.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "platform/Scene.h"
#include "support/MathExpect.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {
namespace {

// Loads small scenes from JSON through the shared fixture, asks them rays, sweeps and overlaps,
// and compares the answers with distances worked out from the shapes' sizes or with a second route
// to the same answer. The second routes are the collider's own raycast, a vector against fixed
// buffers, and a fresh sweep against a remembered one; there floats are compared exactly or by
// their bits, elsewhere within a small tolerance. Later tests move, add, switch off and destroy
// objects between queries, so the order of edits, physics steps and queries is part of what they
// check. Row tests share one layout, listed far to near, which tells join order from distance
// order.
bool SameBits(Vec3 a, Vec3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

class PhysicsQueryTest : public PhysicsSceneFixture {
protected:
    // Ten unit boxes along +x at x = 2, 4, ..., 20, named B2 .. B20, scene order from far to
    // near so that scene order and distance order differ.
    void LoadRow() {
        std::string objs;
        // Counting down makes B20 join first. A box at x has its near face at x - 0.5 for a ray
        // from the origin, so the faces lie at 1.5, 3.5, ... 19.5; the counts and distances in the
        // row tests rest on this.
        for (int x = 20; x >= 2; x -= 2) {
            if (!objs.empty()) objs += ",";
            objs += R"({"name": "B)" + std::to_string(x) + R"(", "position": [)" + std::to_string(x) +
                    R"(, 0, 0], "components": [{"type": "BoxCollider"}]})";
        }
        Load(R"({"objects": [)" + objs + "]}");
    }
};

TEST_F(PhysicsQueryTest, FirstHitIsTheNearestWithItsRecord) {
    // Far spans z = 9 to 11. Door has no position of its own, so its sphere sits at Car's z = 5
    // and spans 4 to 6. Far is listed first although it is farther away, so taking the first
    // collider in the scene would give the wrong answer.
    Load(R"({"objects": [
      {"name": "Far", "position": [0, 0, 10], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
      {"name": "Car", "position": [0, 0, 5], "components": [{"type": "Rigidbody", "isKinematic": true}],
       "children": [{"name": "Door", "components": [{"type": "SphereCollider", "radius": 1}]}]}
    ]})");
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The collider and the body are on different objects here: the hit's object is the child that
    // carries the sphere, while its body is found on the parent.
    EXPECT_EQ(hit.Object(), Obj("/Car/Door"));
    EXPECT_EQ(hit.BodyObject(), Obj("/Car"));
    EXPECT_EQ(hit.rigidbody.Get(), Obj("/Car")->GetComponent<Rigidbody>());
    EXPECT_FALSE(hit.isTrigger);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    // Behind the sphere, from the other side: the box, with no body.
    ASSERT_TRUE(Physics::Raycast({0, 0, 20}, {0, 0, -1}, hit));
    EXPECT_EQ(hit.Object(), Obj("/Far"));
    // Without a rigidbody, BodyObject falls back to the collider's own object instead of giving
    // null, so callers can use it for both kinds of hit. The distance below is 20 - 11 = 9, to
    // Far's other face.
    EXPECT_EQ(hit.BodyObject(), Obj("/Far"));
    EXPECT_FALSE(hit.rigidbody);
    EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
    // A ray's length is a hard limit.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 3.99f));
    // The sphere's surface is 4 away, so a length of 3.99 ends just before it and 4.01 just
    // reaches it.
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.01f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}));
    // A destroyed collider reads as none in a hit kept from before.
    ASSERT_TRUE(Physics::Raycast({0, 0, 20}, {0, 0, -1}, hit));
    Scene::DestroyImmediate(Obj("/Far"));
    // The hit is not refreshed here: the same record, filled before the destruction, now gives
    // null for its object. The next ray passes where the box was and reaches the sphere behind it.
    EXPECT_EQ(hit.Object(), nullptr);
    ASSERT_TRUE(Physics::Raycast({0, 0, 20}, {0, 0, -1}, hit));
    EXPECT_EQ(hit.Object(), Obj("/Car/Door"));
}

TEST_F(PhysicsQueryTest, AHitNamesTheBodyItsColliderMovesWithThroughEveryChangeOfBodies) {
    Load(R"({"objects": [
      {"name": "Outer", "position": [0, 0, 5], "components": [{"type": "Rigidbody", "isKinematic": true}],
       "children": [{"name": "Inner", "components": [{"type": "Rigidbody", "isKinematic": true}],
         "children": [{"name": "Door", "components": [{"type": "SphereCollider", "radius": 1}]}]}]}
    ]})");
    auto* outer = Obj("/Outer")->GetComponent<Rigidbody>();
    auto* inner = Obj("/Outer/Inner")->GetComponent<Rigidbody>();
    auto* door = Obj("/Outer/Inner/Door")->GetComponent<SphereCollider>();
    struct Case {
        const char* what;
        std::function<void()> make;
        Rigidbody* body;
    };
    // The cases build on each other and must run in this order, since each starts from the bodies
    // as the one before left them. Switching the outer body off changes nothing while the inner
    // one is on; the collider turns static once the inner one goes off too, and then the outer one
    // takes it again.
    const Case cases[] = {
        {"as loaded", [] {}, inner},
        {"the inner body off: the outer takes it", [&] { inner->SetEnabled(false); }, outer},
        {"the inner body back", [&] { inner->SetEnabled(true); }, inner},
        {"the outer body off", [&] { outer->SetEnabled(false); }, inner},
        {"both off: static", [&] { inner->SetEnabled(false); }, nullptr},
        {"the outer body back", [&] { outer->SetEnabled(true); }, outer},
    };
    RaycastHit hit, sweep;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
        EXPECT_EQ(hit.collider.Get(), door);
        EXPECT_EQ(hit.rigidbody.Get(), c.body);
        // The body is checked twice, against the table and against the collider's own idea of it,
        // so that the query's record and AttachedRigidbody cannot drift apart unnoticed.
        EXPECT_EQ(hit.rigidbody.Get(), door->AttachedRigidbody());
        // The sweep and the all-hits form must name the same body as the plain ray. Door is the
        // sole collider in the scene, so RaycastAll finds exactly one hit.
        ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.2f, {0, 0, 1}, sweep, 10));
        EXPECT_EQ(sweep.rigidbody.Get(), c.body);
        std::vector<RaycastHit> all;
        ASSERT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), all, 10), 1);
        EXPECT_EQ(all[0].rigidbody.Get(), c.body);
    }
    // The hit's handles count on the collider's and the body's own lives: each reads as none once
    // its own target goes, and not before.
    Scene::DestroyImmediate(outer);
    // The kept hit comes from the last case, where outer was the body. Destroying that component
    // clears the body handle and leaves the collider handle alone.
    EXPECT_EQ(hit.collider.Get(), door);
    EXPECT_EQ(hit.rigidbody.Get(), nullptr);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The inner body still exists but is switched off since the fifth case, so a new ray finds the
    // sphere with no body at all.
    EXPECT_EQ(hit.rigidbody.Get(), nullptr);
    Scene::DestroyImmediate(door);
    EXPECT_EQ(hit.collider.Get(), nullptr);
}

TEST_F(PhysicsQueryTest, DirectionsAreTakenNormalisedToTheBitWhateverTheirLengthsLastBit) {
    Load(R"({"objects": [
      {"name": "Slab", "position": [30, 4, 20], "rotation": [10, 35, 5],
       "components": [{"type": "BoxCollider", "size": [4, 40, 60]}]}
    ]})");
    // Directions of every squared length from five floats below 1 to five above: the hit's point
    // is where the ray normalised as Vec3::Normalized does meets the slab.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.4f, 0.4f);
    std::map<float, Vec3> bySquare;
    for (int i = 0; i < 20000 && bySquare.size() < 11; ++i) {
        // The factor is a hair under 1, exactly 1 or a hair over 1 in turn. Together with the
        // rounding in Normalized this spreads the squared lengths over several neighbouring floats
        // around 1.
        const Vec3 d = Vec3{1, u(rng), u(rng)}.Normalized() * (1 + static_cast<float>(i % 3 - 1) * 1e-7f);
        const float sq = d.SqrMagnitude();
        // The map is keyed by the exact squared length and emplace keeps the first direction found
        // for each, so the loop ends with eleven different lengths or after 20000 draws.
        if (std::fabs(sq - 1) < 6e-7f) bySquare.emplace(sq, d);
    }
    // Guards against an empty check: with too few distinct lengths the loop below would pass
    // without showing much.
    ASSERT_GE(bySquare.size(), 9u);
    const Vec3 o{0, 1, 0};
    for (const auto& [sq, d] : bySquare) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << sq);
        const Vec3 n = d.Normalized();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(o, d, hit, 100));
        // The expected point uses the hit's own distance, so the comparison is about the direction
        // alone. If the query took d as already normal because its length is nearly 1, the last
        // bits of the point could differ from those made with n.
        const Vec3 expected = o + n * hit.distance;
        EXPECT_EQ(std::bit_cast<uint32_t>(hit.point.x), std::bit_cast<uint32_t>(expected.x));
        EXPECT_EQ(std::bit_cast<uint32_t>(hit.point.y), std::bit_cast<uint32_t>(expected.y));
        EXPECT_EQ(std::bit_cast<uint32_t>(hit.point.z), std::bit_cast<uint32_t>(expected.z));
    }
}

TEST_F(PhysicsQueryTest, LayerMasksChooseWhatARaySees) {
    Load(R"({"objects": [
      {"name": "Hidden", "layer": "Ignore Raycast", "position": [0, 0, 2], "components": [{"type": "BoxCollider"}]},
      {"name": "Target", "layer": "Shootable", "position": [0, 0, 4], "components": [{"type": "BoxCollider"}]},
      {"name": "Wall", "position": [0, 0, 6], "components": [{"type": "BoxCollider"}]}
    ]})");
    RaycastHit hit;
    struct Case {
        uint32_t mask;
        const char* expected;
    };
    // The boxes stand in line at z = 2, 4 and 6, so each mask shows which is the nearest one it
    // lets through. The default mask passes over Hidden and gives Target, AllLayers gives Hidden,
    // and a mask with no object on its layer gives no hit.
    const Case cases[] = {
        {Physics::DefaultRaycastLayers, "Target"},         {Physics::AllLayers, "Hidden"},
        {LayerMask::GetMask("Shootable").value, "Target"}, {LayerMask::GetMask("Default").value, "Wall"},
        {LayerMask::GetMask("UI").value, nullptr},
    };
    for (const Case& c : cases) {
        bool found = Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, Physics::Infinity, c.mask);
        if (!c.expected) {
            EXPECT_FALSE(found) << c.mask;
            // The hit record is shared by all cases, so it must not be read when nothing was
            // found: it could still hold an earlier case's answer.
            continue;
        }
        ASSERT_TRUE(found) << c.mask;
        EXPECT_EQ(hit.Object()->Name(), c.expected) << c.mask;
    }
    // A layer changed at run time counts from the next query.
    Obj("/Target")->SetLayer(Layers::Default);
    // Target was the one object on the Shootable layer. Once it is on Default, the mask that found
    // it in the table finds nothing, with no physics step in between.
    EXPECT_FALSE(
        Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, Physics::Infinity, LayerMask::GetMask("Shootable")));
}

TEST_F(PhysicsQueryTest, TriggersFollowTheGlobalSettingUnlessTheCallSays) {
    Load(R"({"objects": [
      {"name": "Zone", "position": [0, 0, 2], "components": [{"type": "BoxCollider", "isTrigger": true}]},
      {"name": "Wall", "position": [0, 0, 6], "components": [{"type": "BoxCollider"}]}
    ]})");
    RaycastHit hit;
    using Q = QueryTriggerInteraction;
    struct Case {
        bool global;
        Q q;
        const char* expected;
    };
    // UseGlobal is tried with the setting both on and off, and Ignore and Collide are each tried
    // with the setting that says the opposite, so a call that wrongly read the setting would fail.
    const Case cases[] = {
        {true, Q::UseGlobal, "Zone"},
        {false, Q::UseGlobal, "Wall"},
        {true, Q::Ignore, "Wall"},
        {false, Q::Collide, "Zone"},
    };
    for (const Case& c : cases) {
        // The setting is global state shared by all queries, so it is written before each case's
        // queries and not carried over from the case before.
        Physics::queriesHitTriggers = c.global;
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, Physics::Infinity, Physics::AllLayers, c.q));
        EXPECT_EQ(hit.Object()->Name(), c.expected);
        EXPECT_EQ(hit.isTrigger, std::string(c.expected) == "Zone");
        auto all = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), Physics::Infinity, Physics::AllLayers, c.q);
        // When triggers count, the ray passes through Zone and also reports Wall behind it, which
        // makes two hits; otherwise Wall is the single one. The small sphere in the next check
        // lies inside Zone alone and gives one or none by the same rule.
        EXPECT_EQ(all.size(), std::string(c.expected) == "Zone" ? 2u : 1u);
        EXPECT_EQ(Physics::OverlapSphere({0, 0, 2}, 0.1f, Physics::AllLayers, c.q).size(),
                  std::string(c.expected) == "Zone" ? 1u : 0u);
    }
}

TEST_F(PhysicsQueryTest, AllHitsComeNearestFirstUpToTheLength) {
    LoadRow();
    // The length cuts by the near face and not by the centre: B12 is met at 11.5 and counts, B14
    // would be met at 13.5 and does not.
    auto hits = Physics::RaycastAll(Ray({0, 0, 0}, {1, 0, 0}), 12.0f);
    // Boxes at 2..12 have their near faces at 1.5 .. 11.5.
    ASSERT_EQ(hits.size(), 6u);
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].Object()->Name(), "B" + std::to_string(2 * (i + 1)));
        EXPECT_NEAR(hits[i].distance, 1.5f + 2.0f * static_cast<float>(i), 1e-4f);
    }
    std::vector<RaycastHit> reused;
    EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {1, 0, 0}), reused), 10);
    // The vector still holds ten hits from the call before. A query that finds nothing must empty
    // it too, or the caller would go on to read old hits.
    EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {-1, 0, 0}), reused), 0);
    EXPECT_TRUE(reused.empty());
}

TEST_F(PhysicsQueryTest, AllHitsAndBuffersComeNearestFirstThenInJoinOrderWhateverTheirCount) {
    // A row of 24 boxes along x, every third one doubled where it stands (the same distance: the
    // one listed first joins first), and a field of turned boxes, some doubled too.
    std::string objs;
    std::map<std::string, int> joined;
    auto add = [&](const std::string& name, Vec3 p, float yaw, Vec3 size) {
        if (!objs.empty()) objs += ",";
        // std::to_string writes the same digits for equal values, so a doubled box is loaded with
        // exactly the pose and size of its twin. That is what makes their hit distances equal to
        // the last bit.
        objs += R"({"name": ")" + name + R"(", "position": [)" + std::to_string(p.x) + "," +
                std::to_string(p.y) + "," + std::to_string(p.z) + R"(], "rotation": [0, )" +
                std::to_string(yaw) + R"(, 0], "components": [{"type": "BoxCollider", "size": [)" +
                std::to_string(size.x) + "," + std::to_string(size.y) + "," + std::to_string(size.z) + "]}]}";
        // The number given is the count of names so far, so it grows in listing order: the first
        // box gets 0, the next 1. The test reads it back as the expected order among equal
        // distances, which is why each name must be unique.
        joined.emplace(name, static_cast<int>(joined.size()));
    };
    // The row is listed from the far end, so join order runs against distance order for a ray
    // along +x. Eight of the 24 boxes are doubled (i = 0, 3, ... 21), and a ray along the whole
    // row meets 32 colliders.
    for (int i = 23; i >= 0; --i) {
        add("R" + std::to_string(i), {2.0f + 1.5f * static_cast<float>(i), 0, 0}, 0, {1, 1, 1});
        if (i % 3 == 0)
            add("D" + std::to_string(i), {2.0f + 1.5f * static_cast<float>(i), 0, 0}, 0, {1, 1, 1});
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < 60; ++i) {
        const Vec3 p{-20 + 40 * u(rng), 0, 5 + 30 * u(rng)};
        const float yaw = 90 * u(rng);
        const Vec3 size{0.5f + 2 * u(rng), 1 + 2 * u(rng), 0.5f + 2 * u(rng)};
        add("F" + std::to_string(i), p, yaw, size);
        // The twin joins right after its original, so a ray that meets the pair must report F
        // before G.
        if (i % 4 == 0) add("G" + std::to_string(i), p, yaw, size);
    }
    Load(R"({"objects": [)" + objs + "]}");
    // The first two rays run along the row from either end, which makes sure of long hit lists and
    // of ties. The random ones after them run nearly level through the field and give shorter,
    // mixed lists.
    std::vector<Ray> rays{Ray({0, 0, 0}, {1, 0, 0}), Ray({50, 0.2f, 0.1f}, {-1, 0, 0})};
    for (int i = 0; i < 300; ++i) {
        const float yaw = 2 * kPi * u(rng);
        rays.push_back(Ray({-25 + 50 * u(rng), 0.3f * u(rng), -5 + 45 * u(rng)},
                           {std::cos(yaw), 0.05f * (u(rng) - 0.5f), std::sin(yaw)}));
    }
    size_t most = 0, tied = 0, checked = 0;
    std::array<RaycastHit, 64> buffer;
    std::array<RaycastHit, 3> few;
    std::array<RaycastHit, 16> some;
    std::vector<RaycastHit> all;
    for (const Ray& r : rays) {
        for (float len : {6.0f, 25.0f, 60.0f}) {
            const int n = Physics::RaycastAll(r, all, len);
            most = std::max(most, all.size());
            for (size_t i = 1; i < all.size(); ++i) {
                const RaycastHit &a = all[i - 1], &b = all[i];
                // Equality is exact on purpose, as a tie means the same float. The strict
                // comparison of join numbers also fails if one collider were reported twice in a
                // row.
                if (a.distance == b.distance) {
                    ++tied;
                    ASSERT_LT(joined.at(a.Object()->Name()), joined.at(b.Object()->Name()));
                } else {
                    ASSERT_LT(a.distance, b.distance);
                }
            }
            // The buffers: the same hits, or the nearest that fit.
            ASSERT_EQ(Physics::RaycastNonAlloc(r, buffer, len), n);
            // The three buffers cover room to spare, a very short buffer and one in the middle.
            // Each must return the front part of the full list, so the hits that are dropped have
            // to be the farthest ones.
            ASSERT_EQ(Physics::RaycastNonAlloc(r, few, len), std::min(n, 3));
            ASSERT_EQ(Physics::RaycastNonAlloc(r, some, len), std::min(n, 16));
            for (int i = 0; i < std::min(n, 16); ++i) {
                ASSERT_EQ(some[static_cast<size_t>(i)].collider.Get(),
                          all[static_cast<size_t>(i)].collider.Get());
                ASSERT_EQ(std::bit_cast<uint32_t>(some[static_cast<size_t>(i)].distance),
                          std::bit_cast<uint32_t>(all[static_cast<size_t>(i)].distance));
            }
            for (int i = 0; i < n; ++i) {
                const RaycastHit& a = all[static_cast<size_t>(i)];
                // The short buffer has three entries, so from the fourth hit on its pointer is
                // null and the comparison is skipped.
                for (const RaycastHit* b :
                     {&buffer[static_cast<size_t>(i)], i < 3 ? &few[static_cast<size_t>(i)] : nullptr}) {
                    if (!b) continue;
                    ASSERT_EQ(a.collider.Get(), b->collider.Get()) << "hit " << i << " of " << n;
                    ASSERT_EQ(std::bit_cast<uint32_t>(a.distance), std::bit_cast<uint32_t>(b->distance));
                    ASSERT_EQ(std::bit_cast<uint32_t>(a.point.x), std::bit_cast<uint32_t>(b->point.x));
                    ASSERT_EQ(std::bit_cast<uint32_t>(a.normal.z), std::bit_cast<uint32_t>(b->normal.z));
                }
                // Each hit is the collider's own answer to the ray, to the bit (where the ray's
                // direction is its own normalised form, as the collider takes it).
                const Vec3 n = r.direction.Normalized();
                // Directions that normalising would change are left out of this check, as the
                // collider's own ray could then differ in the last bits. The count of checked hits
                // shows at the end that enough rays passed this filter.
                if (!SameBits(n, r.direction)) continue;
                RaycastHit own;
                ASSERT_TRUE(a.collider->Raycast(r, own, len));
                ASSERT_EQ(std::bit_cast<uint32_t>(own.distance), std::bit_cast<uint32_t>(a.distance));
                ASSERT_TRUE(SameBits(own.normal, a.normal));
                ASSERT_TRUE(SameBits(own.normal, buffer[static_cast<size_t>(i)].normal));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 500u);
    // Rays with more hits than are put in order by their distances alone were met, and ties.
    EXPECT_GT(most, 16u);
    EXPECT_GT(tied, 10u);
}

TEST_F(PhysicsQueryTest, CollidersThatJoinOrLeaveAfterTheLoadAreSeenExactly) {
    // Static colliders that come later wait beside the tree until enough gather to rebuild it at
    // a physics step; those that leave are blanked in it. Enough come and go here, queried both
    // before and after steps, to rebuild it several times.
    LoadRow();
    auto names = [](const std::vector<RaycastHit>& hits) {
        std::vector<std::string> v;
        for (auto& h : hits) v.push_back(h.Object()->Name());
        return v;
    };
    std::vector<std::string> along;  // the boxes along +z, nearest first
    // Ten boxes join between queries and a step comes every twenty. So at k = 10, 30, 50 and so on
    // the newest boxes are queried without any step since they joined, and at k = 20, 40, 60 right
    // after one.
    for (int k = 1; k <= 120; ++k) {
        SceneObject* o = Scene::CreateObject("Z" + std::to_string(k));
        o->SetPosition({0, 0, 3.0f * static_cast<float>(k)});
        o->AddComponent<BoxCollider>();
        along.push_back(o->Name());
        if (k % 10) continue;
        if (k % 20 == 0) Steps(1);
        // Boxes are made in order of growing z, so the list of names as created is also the
        // expected nearest-first order.
        EXPECT_EQ(names(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}))), along) << "after " << k;
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0, 0, 500}, {0, 0, -1}, hit));
        EXPECT_EQ(hit.Object()->Name(), along.back());
        // The ray comes from z = 500 and meets the far side of the last box. For k = 10 that box
        // is at z = 30 with its face at 30.5, which gives 469.5.
        EXPECT_NEAR(hit.distance, 500 - 3.0f * static_cast<float>(k) - 0.5f, 1e-3f);
        EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {1, 0, 0})).size(), 10u);
    }
    // Every third box of both rows goes, a few at a time between queries.
    std::vector<std::string> row;
    for (int x = 2; x <= 20; x += 2) row.push_back("B" + std::to_string(x));
    // Indices 0, 3, ... 117 take 40 of the 120 boxes along z, leaving 80. The row has ten entries,
    // so only i = 0, 3, 6 and 9 touch it, which removes B2, B8, B14 and B20.
    for (size_t i = 0; i < along.size(); i += 3) {
        Scene::DestroyImmediate(Obj("/" + along[i]));
        if (i < row.size()) Scene::DestroyImmediate(Obj("/" + row[i]));
        // Queries and steps come at different intervals, so some rays run after boxes have gone
        // and before the next step.
        if (i % 12 == 0) { EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1})); }
        if (i % 24 == 0) Steps(1);
    }
    // The expected lists are cut down by asking the scene which names still exist. Erasing keeps
    // the order, so they stay nearest first.
    std::erase_if(along, [&](const std::string& n) { return !Obj("/" + n); });
    std::erase_if(row, [&](const std::string& n) { return !Obj("/" + n); });
    EXPECT_EQ(along.size(), 80u);
    EXPECT_EQ(names(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}))), along);
    EXPECT_EQ(names(Physics::RaycastAll(Ray({0, 0, 0}, {1, 0, 0}))), row);
    // Overlaps see the same: scene order, the gone ones missing.
    std::vector<std::string> found;
    // A box counts when its near face is within 10 of z = 30, so its centre may be up to 10.5
    // away. Of the centres from 21 to 39, those at 21, 30 and 39 were destroyed, which leaves Z8,
    // Z9, Z11 and Z12.
    for (auto* c : Physics::OverlapSphere({0, 0, 30}, 10.0f)) found.push_back(c->Object()->Name());
    std::vector<std::string> near;
    for (auto& n : along)
        if (std::abs(Obj("/" + n)->Position().z - 30) <= 10.5f) near.push_back(n);
    EXPECT_EQ(found, near);
}

TEST_F(PhysicsQueryTest, ABufferGetsTheNearestHitsThatFitInOrder) {
    LoadRow();
    std::array<RaycastHit, 4> small;
    std::array<RaycastHit, 16> big;
    const Ray ray({0, 0, 0}, {1, 0, 0});
    // The scene lists the far boxes first, so a buffer that simply stopped when full could keep
    // B20 to B14. It must hold B2 to B8 instead.
    ASSERT_EQ(Physics::RaycastNonAlloc(ray, small), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(small[i].Object()->Name(), "B" + std::to_string(2 * (i + 1)));
    ASSERT_EQ(Physics::RaycastNonAlloc(ray, big), 10);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(big[i].distance, 1.5f + 2.0f * static_cast<float>(i), 1e-4f);
    // A length of 6 reaches the faces at 1.5, 3.5 and 5.5. An empty buffer is a valid argument and
    // gives 0.
    EXPECT_EQ(Physics::RaycastNonAlloc(ray, big, 6.0f), 3);
    EXPECT_EQ(Physics::RaycastNonAlloc(ray, std::span<RaycastHit>()), 0);
    // From inside the first box: it is not hit, the others are.
    ASSERT_EQ(Physics::RaycastNonAlloc(Ray({2, 0, 0}, {1, 0, 0}), small), 4);
    EXPECT_EQ(small[0].Object()->Name(), "B4");
}

TEST_F(PhysicsQueryTest, BufferFormsSayWhenMoreWereFoundThanFit) {
    LoadRow();
    PhysicsQueries& q = World().Queries();
    std::array<RaycastHit, 16> hits;
    std::array<Collider*, 16> found;
    // The ray meets the boxes from 1.5 on, two apart; the sphere round x = 7 (r 2.6) touches four.
    struct Case {
        size_t buffer;
        float length;
        int count;
        bool cutOff;
    };
    // A buffer that is filled exactly is not cut off: ten slots for ten hits, or three slots for
    // the three within length 6, give false. The flag is true when at least one more hit was there
    // than slots, as with two slots for those three.
    const Case rays[] = {{4, 100, 4, true},   {10, 100, 10, false}, {16, 100, 10, false},
                         {3, 6.0f, 3, false}, {2, 6.0f, 2, true},   {1, 1.0f, 0, false}};
    for (const Case& c : rays) {
        // The span covers just the first part of the shared array, so one array serves for all
        // buffer sizes.
        QueryCount n =
            q.RaycastBuffer({{0, 0, 0}, {1, 0, 0}, c.length, {}}, std::span(hits.data(), c.buffer));
        EXPECT_EQ(n.count, c.count) << c.buffer << " " << c.length;
        EXPECT_EQ(n.cutOff, c.cutOff) << c.buffer << " " << c.length;
        // What was kept is still the nearest, in order.
        for (int i = 0; i < n.count; ++i)
            EXPECT_NEAR(hits[i].distance, 1.5f + 2.0f * static_cast<float>(i), 1e-4f);
    }
    // The sizes stand for too small, exactly enough and one to spare for the four boxes B4 to B10.
    // The sphere, the capsule and the box below are each placed to touch those same four.
    for (size_t size : {2u, 4u, 5u}) {
        QueryCount n = q.OverlapSphere({{7, 0, 0}, 2.6f, {}}, std::span(found.data(), size));
        EXPECT_EQ(n.count, std::min<int>(4, static_cast<int>(size)));
        EXPECT_EQ(n.cutOff, size < 4) << size;
        // The capsule's axis runs at y = 3, so a radius of 2.6 reaches down to 0.4, just under the
        // boxes' top at 0.5.
        n = q.OverlapCapsule({{3.9f, 3, 0}, {10.1f, 3, 0}, 2.6f, {}}, std::span(found.data(), size));
        EXPECT_EQ(n.cutOff, size < 4) << size;
        n = q.OverlapBox({{7, 0, 0}, {2.6f, 0.1f, 0.1f}, Quat::Identity(), {}},
                         std::span(found.data(), size));
        EXPECT_EQ(n.cutOff, size < 4) << size;
    }
}

TEST_F(PhysicsQueryTest, RotatedCapsulesScaledBoxesAndMeshesAreHitWhereTheyAre) {
    Load(R"({"objects": [
      {"name": "Pipe", "position": [0, 0, 10], "rotation": [0, 0, 90], "components": [
         {"type": "CapsuleCollider", "radius": 0.5, "height": 4}]},
      {"name": "Slab", "position": [0, 10, 0], "scale": [4, 0.5, 4], "components": [{"type": "BoxCollider"}]},
      {"name": "Ground", "position": [0, -1, 0], "components": [{"type": "MeshCollider", "shape": "plane"}]},
      {"name": "Tri", "position": [0, 0, -10], "components": [{"type": "MeshCollider",
         "vertices": [[-1, -1, 0], [0, 1, 0], [1, -1, 0]], "triangles": [0, 1, 2]}]}
    ]})");
    RaycastHit hit;
    // The capsule lies along x now: a ray 1.4 to the side along z still meets its body.
    ASSERT_TRUE(Physics::Raycast({1.4f, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.Object()->Name(), "Pipe");
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    // Turned on its side the pipe reaches no higher than y = 0.5, so a ray at y = 1 passes over
    // it. Had the rotation been ignored, the upright capsule would reach y = 2 and be hit.
    EXPECT_FALSE(Physics::Raycast({0, 1.0f, 0}, {0, 0, 1}, hit, 20.0f, LayerMask(1)));
    // The scale makes the unit box 4 wide and 0.5 high. A ray at x = 1.9 is inside its edge at 2
    // and meets the top at 10.25, which is 9.75 below the start.
    ASSERT_TRUE(Physics::Raycast({1.9f, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.Object()->Name(), "Slab");
    EXPECT_NEAR(hit.distance, 9.75f, 1e-3f);
    // This ray starts at y = 5, already below the slab, and falls 6 to the plane at y = -1.
    ASSERT_TRUE(Physics::Raycast({3.0f, 5, 3.0f}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.Object()->Name(), "Ground");
    EXPECT_NEAR(hit.distance, 6.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // A mesh is hit from the front only: the triangle faces -z.
    EXPECT_TRUE(Physics::Raycast({0, 0, -20}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.Object()->Name(), "Tri");
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    // The ray starts behind the triangle and runs along the way it faces, so it passes through
    // although the triangle is well within the length.
    EXPECT_FALSE(Physics::Raycast({0, -0.5f, -5}, {0, 0, -1}, hit, 10.0f));
    EXPECT_FALSE(Physics::Raycast({0, -3, 0}, {0, 1, 0}, hit, 5.0f)) << "the plane has no underside";
}

TEST_F(PhysicsQueryTest, SphereOverlapFindsEveryColliderTouchingInSceneOrder) {
    LoadRow();
    // Around x = 7 with radius 2.6: boxes at 4..10 reach it (their faces at 4.5 .. 9.5).
    auto found = Physics::OverlapSphere({7, 0, 0}, 2.6f);
    std::vector<std::string> names;
    for (auto* c : found) names.push_back(c->Object()->Name());
    // Overlaps have no distance to sort by and come in scene order. The row was listed from B20
    // down, hence B10 first.
    EXPECT_EQ(names, (std::vector<std::string>{"B10", "B8", "B6", "B4"}));
    // A box corner just outside the sphere does not count.
    EXPECT_TRUE(Physics::OverlapSphere({1.5f - 0.7f, 0.5f + 0.7f, 0}, 0.98f).empty());
    // The sphere's centre is 0.7 to the side of B2's corner and 0.7 above it, which is about 0.99
    // away: a radius of 0.98 misses and 1.0 touches.
    EXPECT_EQ(Physics::OverlapSphere({1.5f - 0.7f, 0.5f + 0.7f, 0}, 1.0f).size(), 1u);
    std::array<Collider*, 2> buf{};
    // Unlike a ray's buffer, an overlap's keeps the first colliders in scene order: B10 and B8,
    // although B6 is as near to x = 7 as B8 and nearer than B10.
    ASSERT_EQ(Physics::OverlapSphereNonAlloc({7, 0, 0}, 2.6f, buf), 2);
    EXPECT_EQ(buf[0]->Object()->Name(), "B10");
    EXPECT_EQ(buf[1]->Object()->Name(), "B8");
    EXPECT_TRUE(Physics::CheckSphere({7, 0, 0}, 2.6f));
    EXPECT_FALSE(Physics::CheckSphere({7, 5, 0}, 2.6f));
    EXPECT_EQ(Physics::OverlapSphere({7, 0, 0}, 2.6f, LayerMask::GetMask("Shootable")).size(), 0u);
    // Box and capsule volumes.
    EXPECT_EQ(Physics::OverlapBox({7, 0, 0}, {2.6f, 0.1f, 0.1f}).size(), 4u);
    // The second argument is half the box's size. With 2.4 it spans 4.6 to 9.4 and falls short of
    // B4's face at 4.5 and B10's at 9.5, so B6 and B8 are left; with 2.6 it reaches all four.
    EXPECT_EQ(Physics::OverlapBox({7, 0, 0}, {2.4f, 0.1f, 0.1f}).size(), 2u);
    EXPECT_EQ(Physics::OverlapCapsule({3.9f, 3, 0}, {10.1f, 3, 0}, 2.6f).size(), 4u);
    // With radius 2.4 the capsule ends at y = 0.6, above the boxes' top at 0.5.
    EXPECT_EQ(Physics::OverlapCapsule({3.9f, 3, 0}, {10.1f, 3, 0}, 2.4f).size(), 0u);
}

TEST_F(PhysicsQueryTest, MovedCollidersAreSeenWhenTheirMoveCounts) {
    Load(R"({"objects": [
      {"name": "Guard", "position": [0, 0, 50], "components": [
         {"type": "Rigidbody", "isKinematic": true}, {"type": "CapsuleCollider"}]},
      {"name": "Crate", "position": [0, 0, 60], "components": [{"type": "BoxCollider"}]}
    ]})");
    // The step settles the loaded scene, so the moves below are changes to colliders the world
    // already knows.
    Steps(1);
    RaycastHit hit;
    // A body is followed at once.
    Obj("/Guard")->SetPosition({0, 0, 5});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.Object()->Name(), "Guard");
    // A plain collider's first move shows after the next physics step, later ones at once.
    Obj("/Guard")->SetPosition({0, 0, 80});
    Obj("/Crate")->SetPosition({0, 0, 3});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Guard's move to 80 counts at once and takes it out of the way, while Crate is still met at
    // its old place: 60 - 0.5 = 59.5.
    EXPECT_NEAR(hit.distance, 59.5f, 1e-3f);
    // SyncTransforms brings in the pending move without a physics step, so the crate is now met at
    // 3 - 0.5 = 2.5. Its next move is then seen without a further call.
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    Obj("/Crate")->SetPosition({0, 0, 7});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
}

TEST_F(PhysicsQueryTest, MovingCollidersAreSeenWhereverAndHoweverTheyMoved) {
    // One ray per object, along +z at its own x.
    Load(R"({"objects": [
      {"name": "Rig", "position": [0, 0, 50], "components": [{"type": "Rigidbody", "isKinematic": true}],
       "children": [{"name": "Arm", "position": [0, 0, 1], "components": [{"type": "BoxCollider"}]}]},
      {"name": "Pal", "position": [3, 0, 50], "components": [
         {"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider"}]},
      {"name": "Crate", "position": [6, 0, 50], "components": [{"type": "BoxCollider"}]}
    ]})");
    Steps(1);
    // A miss gives -1, which no hit distance can equal, so an object that was lost fails the
    // comparison clearly.
    auto distance = [](float x) {
        RaycastHit hit;
        return Physics::Raycast({x, 0, 0}, {0, 0, 1}, hit) ? hit.distance : -1.0f;
    };
    // A collider on a child follows its moved parent.
    Obj("/Rig")->SetPosition({0, 0, 5});
    // The arm's place is its parent's plus its own offset: 5 + 1, less half a box, is 5.5.
    EXPECT_NEAR(distance(0), 5.5f, 1e-4f);
    // Several moved between two queries, the later joined first.
    Obj("/Pal")->SetPosition({3, 0, 8});
    Obj("/Rig")->SetPosition({0, 0, 9});
    Obj("/Rig/Arm")->SetLocalPosition({0, 0, 2});
    // Both bodies moved before this query, and the arm moved within its parent as well. The sphere
    // is met at 8 - 0.5 = 7.5 and the arm at 9 + 2 - 0.5 = 10.5, so no move may be lost or counted
    // for the wrong collider.
    EXPECT_NEAR(distance(3), 7.5f, 1e-4f);
    EXPECT_NEAR(distance(0), 10.5f, 1e-4f);
    // A plain collider moved and then given a body moves with the next query after any move.
    Obj("/Crate")->SetPosition({6, 0, 4});
    // The crate has no body yet, so its first move still waits and the ray meets it at the old
    // place, 50 - 0.5.
    EXPECT_NEAR(distance(6), 49.5f, 1e-4f);
    Obj("/Crate")->AddComponent<Rigidbody>()->SetKinematic(true);
    Obj("/Pal")->SetPosition({3, 0, 12});
    // The crate itself did not move again after it got its body; Pal's move stands in between. The
    // query must still pick up the crate's waiting place: 4 - 0.5 = 3.5.
    EXPECT_NEAR(distance(6), 3.5f, 1e-4f);
    EXPECT_NEAR(distance(3), 11.5f, 1e-4f);
    // The step keeps them where they are; a moved one is seen again at once.
    Steps(2);
    EXPECT_NEAR(distance(0), 10.5f, 1e-4f);
    Obj("/Crate")->SetPosition({6, 0, 20});
    EXPECT_NEAR(distance(6), 19.5f, 1e-4f);
    EXPECT_NEAR(distance(3), 11.5f, 1e-4f);
}

TEST_F(PhysicsQueryTest, SweepsStopAtTheFirstSurfaceAndPenetrationPushesOut) {
    Load(R"({"objects": [
      {"name": "Wall", "position": [0, 0, 5], "components": [{"type": "BoxCollider", "size": [10, 10, 1]}]},
      {"name": "Floor", "position": [0, -1, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Body", "position": [0, 0, 0], "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 2}]}
    ]})");
    RaycastHit hit;
    // The wall's face is at z = 4.5 and the sphere's radius is 0.5, so its centre can travel 4.0.
    // At y = 2 it clears both the floor and the top of Body at y = 1.
    ASSERT_TRUE(Physics::SphereCast({0, 2.0f, 0}, 0.5f, {0, 0, 1}, hit, 10.0f));
    EXPECT_EQ(hit.Object()->Name(), "Wall");
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 0.01f);
    EXPECT_FALSE(Physics::SphereCast({0, 2.0f, 0}, 0.5f, {0, 0, 1}, hit, 3.9f));
    // The lower end of the swept capsule starts overlapping Body, whose top is at y = 1. The
    // expected distance is the wall's, 4.5 - 0.4 = 4.1, so a collider the sweep starts in does not
    // count as a hit at 0.
    ASSERT_TRUE(Physics::CapsuleCast({0, 1.0f, 0}, {0, 3.0f, 0}, 0.4f, {0, 0, 1}, hit, 10.0f));
    EXPECT_NEAR(hit.distance, 4.1f, 0.02f);
    // The capsule (from y = -1 to 1) sinks 0.5 into the floor's top at y = -0.5.
    auto* body = Obj("/Body")->GetComponent<CapsuleCollider>();
    auto* floor = Obj("/Floor")->GetComponent<BoxCollider>();
    Vec3 dir;
    float dist;
    // The poses are given in the call, so the pair can be tested at places where the objects do
    // not stand. The direction is the way to push the first collider out of the second, here
    // straight up.
    ASSERT_TRUE(Physics::ComputePenetration(*body, {0, 0, 0}, Quat{}, *floor, {0, -1, 0}, Quat{}, dir, dist));
    EXPECT_NEAR(dir.y, 1.0f, 0.01f);
    EXPECT_NEAR(dist, 0.5f, 0.02f);
    // Raised by 1, the capsule's lowest point is at y = 0, half a unit above the floor's top, so
    // there is nothing to push out.
    EXPECT_FALSE(
        Physics::ComputePenetration(*body, {0, 1, 0}, Quat{}, *floor, {0, -1, 0}, Quat{}, dir, dist));
}

// A sweep asked again with its memo must answer as a fresh sweep would, whatever changed since.
TEST_F(PhysicsQueryTest, AKeptSweepAnswersAsAFreshOneAfterEveryChange) {
    // A character's capsule standing on a floor, the ground check from inside it, things about.
    Load(R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Me", "components": [{"type": "Rigidbody", "isKinematic": true},
         {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]}]},
      {"name": "Step", "position": [3, 0.1, 0], "components": [{"type": "BoxCollider", "size": [1, 0.2, 1]}]},
      {"name": "Cart", "position": [6, 0.5, 0], "components": [{"type": "Rigidbody", "isKinematic": true},
         {"type": "BoxCollider", "size": [1, 0.2, 1]}]}
    ]})");
    Steps(1);
    // One memo lives through the whole test. Each change below therefore meets what was remembered
    // before it, which would not be tried with a new memo per check.
    SweepMemo memo;
    // The sphere of radius 0.38 starts wholly inside the character's own capsule, and its lowest
    // point is at y = 0.32. The floor is then 0.32 away; whatever is put between must have its top
    // below that height to be hit.
    const Vec3 origin{0, 0.7f, 0};
    auto same = [&](const char* when) -> SceneObject* {
        SCOPED_TRACE(when);
        RaycastHit fresh, kept;
        const bool f = Physics::SphereCast(origin, 0.38f, Vec3::Down(), fresh, 1.0f,
                                           Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore);
        // The first pass meets the memo after a change, the second with nothing changed since, so
        // both a renewed and a reused answer are compared with the fresh one.
        for (int twice = 0; twice < 2; ++twice) {
            const bool k =
                Physics::SphereCast(origin, 0.38f, Vec3::Down(), kept, 1.0f, Physics::DefaultRaycastLayers,
                                    QueryTriggerInteraction::Ignore, memo);
            EXPECT_EQ(k, f);
            if (!f || !k) continue;
            EXPECT_EQ(kept.Object(), fresh.Object());
            // Exact equality is wanted here: a remembered answer may not differ even by rounding.
            EXPECT_EQ(kept.distance, fresh.distance);
            ExpectNear(kept.point, fresh.point, 0);
            ExpectNear(kept.normal, fresh.normal, 0);
        }
        return f ? fresh.Object() : nullptr;
    };
    EXPECT_EQ(same("on the floor"), Obj("/Floor"));
    // It turns and its capsule is placed anew: the floor stays the answer.
    Obj("/Me")->SetRotation(Quat::Euler(0, 40, 0));
    EXPECT_EQ(same("turned"), Obj("/Floor"));
    // A moving body comes under it, then goes.
    Obj("/Cart")->SetPosition({0, 0.1f, 0});
    // The cart's top is at y = 0.2, nearer than the floor, so an answer kept from the floor would
    // be wrong although the floor itself did not change.
    EXPECT_EQ(same("cart under"), Obj("/Cart"));
    Obj("/Cart")->SetPosition({6, 0.1f, 0});
    EXPECT_EQ(same("cart gone"), Obj("/Floor"));
    // A still collider moves under it (seen once the world steps), is resized, changes layer.
    Obj("/Step")->SetPosition({0, 0.1f, 0});
    // The sweep with the memo must be no quicker to see the move than a fresh one: both still
    // answer the floor until the step.
    EXPECT_EQ(same("step moved, not yet seen"), Obj("/Floor"));
    Steps(1);
    EXPECT_EQ(same("step moved"), Obj("/Step"));
    Obj("/Step")->GetComponent<BoxCollider>()->SetSize({1, 0.4f, 1});
    // The object hit is the same as before, but its top rose from 0.2 to 0.3. The distance
    // compared inside the helper is what would show an outdated answer.
    EXPECT_EQ(same("step resized"), Obj("/Step"));
    Obj("/Step")->SetLayer(Layers::IgnoreRaycast);
    // The step still lies under the sphere, but the default mask leaves out its new layer, so the
    // sweep goes on to the floor.
    EXPECT_EQ(same("step ignored"), Obj("/Floor"));
    // A new collider joins under it; the hit one is switched off; the floor goes.
    SceneObject* plate = Scene::CreateObject("Plate");
    plate->SetPosition({0, 0.05f, 0});
    plate->AddComponent<BoxCollider>()->SetSize({1, 0.1f, 1});
    EXPECT_EQ(same("plate added"), plate);
    plate->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(same("plate off"), Obj("/Floor"));
    Obj("/Floor")->SetActive(false);
    // With the floor off too, nothing is left below within reach. The memo must be able to go from
    // a hit to none, and back to a hit when the floor returns.
    EXPECT_EQ(same("floor off"), nullptr);
    Obj("/Floor")->SetActive(true);
    EXPECT_EQ(same("floor back"), Obj("/Floor"));
}

TEST_F(PhysicsQueryTest, TheChangeCountMovesWithEveryChangeARayCanSee) {
    Load(R"({"objects": [
      {"name": "Wall", "position": [4, 0, 0], "components": [{"type": "BoxCollider"}]},
      {"name": "Cart", "position": [8, 0, 0], "components": [{"type": "Rigidbody", "isKinematic": true},
         {"type": "BoxCollider"}]}
    ]})");
    Steps(1);
    // What the ray answers, to the bit.
    auto answer = [] {
        std::array<RaycastHit, 8> hits;
        const int n = Physics::RaycastNonAlloc(Ray({0, 0, 0}, {1, 0, 0}), hits, 20);
        std::vector<std::tuple<const void*, const void*, float, bool>> out;
        for (int i = 0; i < n; ++i) {
            const RaycastHit& h = hits[static_cast<size_t>(i)];
            // Collider, body, distance and trigger flag are kept, so a change that leaves the
            // distance alone, such as losing the body, still makes the answer differ.
            out.emplace_back(h.collider.Get(), h.rigidbody.Get(), h.distance, h.isTrigger);
        }
        return out;
    };
    {
        // A body set down again just where it is changes nothing; turned by a hair, it is seen.
        SceneObject* cart = Obj("/Cart");
        const auto there = answer();
        const uint64_t placed = Physics::ChangeCount();
        cart->SetPositionAndRotation(cart->Position(), cart->Rotation());
        EXPECT_EQ(Physics::ChangeCount(), placed);
        EXPECT_EQ(answer(), there);
        cart->SetRotation(Quat::Euler(0, 1e-3f, 0));
        EXPECT_NE(Physics::ChangeCount(), placed);
        // Turns the cart back, so the changes below start from the pose it was loaded with.
        cart->SetRotation(Quat{});
    }
    // Declared outside the table because one entry creates the plate and a later one switches it
    // off.
    SceneObject* plate = nullptr;
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The entries run in order on one scene and depend on what came before. Each is chosen to
    // alter the ray's answer at that point: the last one, for example, removes the cart when it is
    // the single collider the ray still sees.
    const Change changes[] = {
        {"the body moves",
         [&] {
             Obj("/Cart")->SetPosition({9, 0, 0});
         }},
        {"the body moves a hair",
         [&] {
             Obj("/Cart")->SetPosition({std::nextafter(9.0f, 10.0f), 0, 0});
         }},
        {"a still collider moves, seen at the step",
         [&] {
             Obj("/Wall")->SetPosition({5, 0, 0});
             Steps(1);
         }},
        {"resized",
         [&] {
             Obj("/Wall")->GetComponent<BoxCollider>()->SetSize({2, 1, 1});
         }},
        {"made a trigger", [&] { Obj("/Wall")->GetComponent<BoxCollider>()->SetTrigger(true); }},
        {"relayered", [&] { Obj("/Wall")->SetLayer(Layers::IgnoreRaycast); }},
        {"its body leaves", [&] { Obj("/Cart")->GetComponent<Rigidbody>()->SetEnabled(false); }},
        {"a collider joins",
         [&] {
             plate = Scene::CreateObject("Plate");
             plate->SetPosition({2, 0, 0});
             plate->AddComponent<BoxCollider>();
         }},
        {"switched off", [&] { plate->GetComponent<BoxCollider>()->SetEnabled(false); }},
        {"its object goes", [&] { Obj("/Cart")->SetActive(false); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // The count is read before the query, so the next check can show that asking does not move
        // it. A cache that relies on the count would otherwise be dropped by every query.
        const uint64_t before = Physics::ChangeCount();
        const auto seen = answer();
        EXPECT_EQ(Physics::ChangeCount(), before) << "a query alone changes nothing";
        c.make();
        EXPECT_NE(Physics::ChangeCount(), before);
        // Shows that the change was a real one for this ray; without it, a count that moved for no
        // visible reason would pass as well.
        EXPECT_NE(answer(), seen) << "each change is one the ray sees";
    }
    // Nothing changed: the count stays, and so does the answer.
    const uint64_t still = Physics::ChangeCount();
    EXPECT_EQ(answer(), answer());
    EXPECT_EQ(Physics::ChangeCount(), still);
}

TEST_F(PhysicsQueryTest, BoundsAndClosestPointsFollowTheObject) {
    Load(R"({"objects": [
      {"name": "Cover", "position": [3, 0, 0], "rotation": [0, 90, 0], "components": [
         {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [4, 1, 1]}]}
    ]})");
    auto* box = Obj("/Cover")->GetComponent<BoxCollider>();
    // Turned a quarter round y, the box spans x from 2.5 to 3.5 and z from -2 to 2. Its centre is
    // raised by 0.5, so it stands on y = 0 and reaches 1.
    Bounds b = box->GetBounds();
    EXPECT_NEAR(b.Min().y, 0.0f, 1e-4f);
    EXPECT_NEAR(b.Max().y, 1.0f, 1e-4f);
    EXPECT_NEAR(b.extents.z, 2.0f, 1e-4f);  // turned 90 degrees: the long side lies along z
    EXPECT_NEAR(b.extents.x, 0.5f, 1e-4f);
    // The point lies to the left of the box at a height within it, so the closest point is
    // straight across on the face at x = 2.5.
    Vec3 p = box->ClosestPoint({0, 0.5f, 0});
    EXPECT_NEAR(p.x, 2.5f, 1e-4f);
    Vec3 inside = box->ClosestPoint({3, 0.5f, 1});
    EXPECT_NEAR((inside - Vec3{3, 0.5f, 1}).Magnitude(), 0.0f, 1e-5f) << "a point inside is its own closest";
    Obj("/Cover")->SetPosition({3, 2, 0});
    // The bounds follow the object's new place without a step or a sync, unlike the first move of
    // a plain collider as a ray sees it.
    EXPECT_NEAR(box->GetBounds().Min().y, 2.0f, 1e-4f);
}

}  // namespace
}  // namespace hp::test
