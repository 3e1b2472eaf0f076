// The navigation mesh built from a scene's static colliders, paths over it, and agents walking them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "host/navigation/NavMeshCache.h"
#include "host/navigation/NavigationSystem.h"
#include "platform/Navigation.h"
#include "platform/Scene.h"
#include "support/SceneFixture.h"
#include "unit/TempDir.h"

namespace hp::test {
namespace {

// A 40 × 40 floor with its top at y = 0, and what a test adds on it.
std::string Floor(const std::string& more = "") {
    return R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]})" +
           (more.empty() ? "" : "," + more) + "]}";
}

// A wall 1 wide, 2 high and 20 long across x = 0, from z = −10 to 10.
const char* kWall =
    R"({"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 2, 20]}]})";

// Four walls closing the square |x|, |z| < 3 around (12, 0, 12).
const char* kPen = R"(
  {"name": "PenN", "position": [12, 1, 15.5], "components": [{"type": "BoxCollider", "size": [8, 2, 1]}]},
  {"name": "PenS", "position": [12, 1, 8.5], "components": [{"type": "BoxCollider", "size": [8, 2, 1]}]},
  {"name": "PenE", "position": [15.5, 1, 12], "components": [{"type": "BoxCollider", "size": [1, 2, 6]}]},
  {"name": "PenW", "position": [8.5, 1, 12], "components": [{"type": "BoxCollider", "size": [1, 2, 6]}]})";

class NavigationTest : public SceneFixture {
protected:
    NavMeshAgent& Agent(std::string_view path) { return *Obj(path)->GetComponent<NavMeshAgent>(); }
    // Whether a segment keeps the agents' radius, less a cell of the build, clear of the wall of kWall.
    static bool ClearOfWall(Vec3 a, Vec3 b) {
        for (int i = 0; i <= 50; ++i) {
            Vec3 p = Vec3::Lerp(a, b, i / 50.0f);
            float dx = std::max(std::abs(p.x) - 0.5f, 0.0f), dz = std::max(std::abs(p.z) - 10.0f, 0.0f);
            if (dx * dx + dz * dz < 0.19f * 0.19f) return false;
        }
        return true;
    }
    // The path around kWall in a new run: no mesh in memory (a cache file may serve).
    std::vector<Vec3> AroundTheWallInANewRun();
};

TEST_F(NavigationTest, PathsGoAroundObstaclesWithTheirStatus) {
    Load(Floor(std::string(kWall) + "," + kPen));
    ASSERT_TRUE(NavMesh::HasMesh());
    NavMeshPath path;

    // Around the wall: it must pass one of its ends.
    ASSERT_TRUE(NavMesh::CalculatePath({-5, 0, 0}, {5, 0, 0}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.Status(), NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.CornerCount(), 3);
    const auto& c = path.Corners();
    EXPECT_NEAR(Vec3::Distance(c.front(), {-5, 0, 0}), 0.0f, 0.15f);
    EXPECT_NEAR(Vec3::Distance(c.back(), {5, 0, 0}), 0.0f, 0.15f);
    for (size_t i = 1; i < c.size(); ++i)
        EXPECT_TRUE(ClearOfWall(c[i - 1], c[i])) << "segment " << i << " to " << c[i].x << ", " << c[i].z;
    const float around = 2.0f * std::sqrt(5.0f * 5.0f + 10.4f * 10.4f);
    EXPECT_GT(path.Length(), around - 0.3f);
    EXPECT_LT(path.Length(), around + 1.5f);

    // Open ground: a straight line.
    ASSERT_TRUE(NavMesh::CalculatePath({-15, 0, -15}, {-5, 0, -15}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.Status(), NavMeshPathStatus::PathComplete);
    EXPECT_EQ(path.CornerCount(), 2);
    EXPECT_NEAR(path.Length(), 10.0f, 0.1f);

    // Into the closed pen: partial, ending outside it next to the goal.
    ASSERT_TRUE(NavMesh::CalculatePath({5, 0, 0}, {12, 0, 12}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.Status(), NavMeshPathStatus::PathPartial);
    Vec3 end = path.Corners().back();
    EXPECT_FALSE(std::abs(end.x - 12) < 3.5f && std::abs(end.z - 12) < 3.5f) << end.x << ", " << end.z;
    EXPECT_LT(Vec3::Distance(end, {12, 0, 12}), 5.5f);

    // Ends off the mesh: invalid, no corners.
    for (auto [from, to] : {std::pair<Vec3, Vec3>{{5, 0, 0}, {100, 0, 100}},
                            {{100, 0, 100}, {5, 0, 0}},
                            {{5, 0, 0}, {0, 0, 0}} /* inside the wall */,
                            {{5, 0, 0}, {5, 8, 0}} /* high above */}) {
        EXPECT_FALSE(NavMesh::CalculatePath(from, to, NavMesh::AllAreas, path));
        EXPECT_EQ(path.Status(), NavMeshPathStatus::PathInvalid);
        EXPECT_EQ(path.CornerCount(), 0);
        EXPECT_EQ(path.Length(), 0.0f);
    }
    // No area selected: nothing is walkable.
    EXPECT_FALSE(NavMesh::CalculatePath({-15, 0, -15}, {-5, 0, -15}, 0, path));
}

TEST_F(NavigationTest, NearestPointsOffTheMeshWithinADistance) {
    Load(Floor(kWall));
    NavMeshHit hit;
    // Above open floor: straight down.
    ASSERT_TRUE(NavMesh::SamplePosition({-6, 0.7f, 3}, hit, 1.0f));
    EXPECT_NEAR(hit.position.x, -6, 0.05f);
    EXPECT_NEAR(hit.position.y, 0, 0.15f);
    EXPECT_NEAR(hit.position.z, 3, 0.05f);
    EXPECT_NEAR(hit.distance, Vec3::Distance(hit.position, {-6, 0.7f, 3}), 1e-4f);
    EXPECT_EQ(hit.mask, 1);
    EXPECT_FALSE(NavMesh::SamplePosition({-6, 0.7f, 3}, hit, 0.5f));
    EXPECT_FALSE(hit.hit);

    // Inside the wall: the nearest point is beside it, the wall's half width and the agent radius out.
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 0.5f));
    ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, 2.0f));
    EXPECT_NEAR(std::abs(hit.position.x), 0.9f, 0.25f);
    EXPECT_NEAR(hit.position.z, 0, 0.3f);
    EXPECT_NEAR(hit.distance, Vec3::Distance(hit.position, {0, 0, 0}), 1e-4f);

    // Beyond the floor's edge: back on the floor, the radius in from the edge.
    ASSERT_TRUE(NavMesh::SamplePosition({23, 0, 5}, hit, 5.0f));
    EXPECT_NEAR(hit.position.x, 19.6f, 0.25f);
    EXPECT_NEAR(hit.position.z, 5, 0.3f);
    EXPECT_FALSE(NavMesh::SamplePosition({23, 0, 5}, hit, 3.0f));
}

TEST_F(NavigationTest, CornersFillOnlyTheCallersBuffer) {
    // A slalom of walls from alternate sides: many corners.
    std::string walls;
    for (int i = 0; i < 6; ++i) {
        float x = -12.5f + 5.0f * i;
        float z = (i % 2) ? 5.0f : -5.0f;
        walls += (i ? "," : "") + std::string(R"({"name": "S)") + std::to_string(i) + R"(", "position": [)" +
                 std::to_string(x) + ", 1, " + std::to_string(z) +
                 R"(], "components": [{"type": "BoxCollider", "size": [1, 2, 30]}]})";
    }
    Load(Floor(walls));
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({-18, 0, 0}, {18, 0, 0}, NavMesh::AllAreas, path));
    ASSERT_EQ(path.Status(), NavMeshPathStatus::PathComplete);
    const int count = path.CornerCount();
    ASSERT_GE(count, 8);
    const Vec3 untouched{-99, -99, -99};
    for (int size : {0, 1, 4, count - 1, count, count + 5}) {
        std::vector<Vec3> buffer(static_cast<size_t>(size) + 2, untouched);
        int n = path.GetCornersNonAlloc(std::span<Vec3>(buffer.data(), static_cast<size_t>(size)));
        EXPECT_EQ(n, std::min(size, count)) << size;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(buffer[static_cast<size_t>(i)], path.Corners()[static_cast<size_t>(i)]);
        for (size_t i = static_cast<size_t>(n); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], untouched) << size;
    }
    // A path object reused for a shorter path holds only the new corners.
    ASSERT_TRUE(NavMesh::CalculatePath({-18, 0, -14}, {-16, 0, -14}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.CornerCount(), 2);
}

TEST_F(NavigationTest, OnlyStaticSolidCollidersOnTheChosenLayersAreGeometry) {
    // Across the line z = 0 from x = −8 to 8 stand a trigger, a body, a character and a box on a
    // layer the settings leave out: none of them blocks. The one plain box does.
    Load(Floor(R"(
      {"name": "Settings", "components": [{"type": "NavMeshSettings", "layers": ["Default"]}]},
      {"name": "Zone", "position": [-6, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 6], "isTrigger": true}]},
      {"name": "Crate", "position": [-3, 1, 0], "components": [{"type": "Rigidbody", "isKinematic": true},
                                                              {"type": "BoxCollider", "size": [2, 2, 6]}]},
      {"name": "Walker", "position": [0, 1, 0], "components": [{"type": "NavMeshAgent"}],
       "children": [{"name": "Body", "components": [{"type": "BoxCollider", "size": [2, 2, 6]}]}]},
      {"name": "Glass", "layer": "Shootable", "position": [3, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 6]}]},
      {"name": "Post", "position": [0, 1, 12], "components": [{"type": "BoxCollider", "size": [2, 2, 6]}]})"));
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.CornerCount(), 2);
    EXPECT_NEAR(path.Length(), 16.0f, 0.1f);
    ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, 12}, {8, 0, 12}, NavMesh::AllAreas, path));
    EXPECT_GT(path.CornerCount(), 2);
}

TEST_F(NavigationTest, SceneSettingsSetTheClimbAndTheRadius) {
    // A platform of a given height beside the floor; its top joins the floor when the agents
    // can climb that high.
    struct Case {
        float height;
        const char* settings;
        bool joined;
    };
    for (const Case& k :
         {Case{0.3f, "", true}, Case{0.6f, "", false}, Case{0.6f, R"("agentClimb": 0.7)", true}}) {
        std::string s = R"({"name": "Settings", "components": [{"type": "NavMeshSettings")" +
                        std::string(*k.settings ? ", " : "") + k.settings + "}]},";
        Load(Floor(s + R"({"name": "Step", "position": [10, )" + std::to_string(k.height / 2) +
                   R"(, 0], "components": [{"type": "BoxCollider", "size": [10, )" +
                   std::to_string(k.height) + R"(, 10]}]})"));
        SCOPED_TRACE(std::to_string(k.height) + " " + k.settings);
        NavMeshHit hit;
        ASSERT_TRUE(NavMesh::SamplePosition({10, k.height + 0.5f, 0}, hit, 0.6f));
        EXPECT_NEAR(hit.position.y, k.height, 0.15f);
        NavMeshPath path;
        NavMesh::CalculatePath({-5, 0, 0}, {10, k.height, 0}, NavMesh::AllAreas, path);
        EXPECT_EQ(path.Status(), k.joined ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial);
    }
    // A wider agent keeps farther from walls.
    Load(Floor(
        std::string(
            R"({"name": "Settings", "components": [{"type": "NavMeshSettings", "agentRadius": 1.0}]},)") +
        kWall));
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, 3.0f));
    EXPECT_NEAR(std::abs(hit.position.x), 1.5f, 0.25f);
}

TEST_F(NavigationTest, AgentWalksItsObjectToTheDestination) {
    Load(Floor(std::string(kWall) + R"(,
      {"name": "A", "position": [-5, 0, 0], "components": [{"type": "NavMeshAgent", "speed": 3}]})"));
    NavMeshAgent& a = Agent("/A");
    ASSERT_TRUE(a.IsOnNavMesh());
    EXPECT_FALSE(a.HasPath());
    EXPECT_EQ(a.RemainingDistance(), 0.0f);
    ASSERT_TRUE(a.SetDestination({5, 0, 0}));
    EXPECT_TRUE(a.PathPending());
    EXPECT_NEAR(a.Destination().x, 5, 0.05f);
    Step();
    EXPECT_FALSE(a.PathPending());
    EXPECT_TRUE(a.HasPath());
    EXPECT_EQ(a.PathStatus(), NavMeshPathStatus::PathComplete);
    EXPECT_GT(a.RemainingDistance(), 20.0f);  // around the wall, not through it

    SceneObject* o = Obj("/A");
    float last = a.RemainingDistance();
    int frames = 0;
    for (; frames < 60 * 20 && a.RemainingDistance() > 0.05f; ++frames) {
        Vec3 before = o->Position();
        Step();
        Vec3 p = o->Position();
        ASSERT_TRUE(ClearOfWall(before, p)) << p.x << ", " << p.z;
        EXPECT_LE(Vec3::Distance(before, p), 3.0f / 60.0f + 1e-3f);
        EXPECT_EQ(p, a.NextPosition());
        EXPECT_LE(a.RemainingDistance(), last + 0.05f);
        last = a.RemainingDistance();
        if (a.Velocity().SqrMagnitude() > 1.0f) {
            // It faces where it goes once it has turned.
            if (frames > 120) { EXPECT_GT(Vec3::Dot(o->Forward(), a.Velocity().Normalized()), 0.9f); }
        }
    }
    EXPECT_LT(Vec3::Distance(o->Position(), {5, 0, 0}), 0.1f);
    // About 23 units at 3 a second, with the turns and the braking.
    EXPECT_GT(frames, 60 * 7);
    EXPECT_LT(frames, 60 * 11);

    // Cleared: stopped, nothing pending, nothing left.
    ASSERT_TRUE(a.SetDestination({5, 0, -15}));
    StepSeconds(1.0);
    EXPECT_GT(a.Velocity().Magnitude(), 1.0f);
    a.ResetPath();
    EXPECT_FALSE(a.PathPending());
    EXPECT_FALSE(a.HasPath());
    EXPECT_EQ(a.RemainingDistance(), 0.0f);
    EXPECT_EQ(a.Velocity(), Vec3{});
    Vec3 stopped = o->Position();
    StepSeconds(0.5);
    EXPECT_LT(Vec3::Distance(o->Position(), stopped), 0.01f);
}

TEST_F(NavigationTest, WithoutPositionUpdatesTheWalkerRunsAheadOfItsObject) {
    Load(Floor(R"({"name": "A", "position": [-10, 0, 0], "rotation": [0, 90, 0], "components": [
        {"type": "NavMeshAgent", "speed": 4, "updatePosition": false, "updateRotation": false}]})"));
    NavMeshAgent& a = Agent("/A");
    SceneObject* o = Obj("/A");
    const Quat facing = o->Rotation();
    ASSERT_TRUE(a.SetDestination({10, 0, 0}));
    StepSeconds(2.0);
    // The object stays; the walker has gone some 7 units (4 a second after speeding up).
    EXPECT_EQ(o->Position(), Vec3(-10, 0, 0));
    EXPECT_EQ(o->Rotation(), facing);
    EXPECT_NEAR(a.NextPosition().x, -3, 1.0f);
    EXPECT_NEAR(a.Velocity().x, 4, 0.1f);

    // The owner moves the object; the walker does not follow it.
    o->SetPosition({-8, 0, 0});
    Step();
    EXPECT_GT(a.NextPosition().x, -3);

    // Pulled back onto the object and sent on again, as the fighters do.
    ASSERT_TRUE(a.Warp(o->Position()));
    EXPECT_LT(Vec3::Distance(a.NextPosition(), {-8, 0, 0}), 0.05f)
        << a.NextPosition().x << " " << a.NextPosition().y << " " << a.NextPosition().z;
    EXPECT_FALSE(a.HasPath());
    a.ResetPath();
    ASSERT_TRUE(a.SetDestination({10, 0, 0}));
    Step();
    EXPECT_GT(a.NextPosition().x, -8.0f);
    EXPECT_EQ(o->Position(), Vec3(-8, 0, 0));
    // Its own path starts from the walker, not from the object.
    NavMeshPath path;
    StepSeconds(1.0);
    ASSERT_TRUE(a.CalculatePath({10, 0, 0}, path));
    EXPECT_NEAR(path.Corners().front().x, a.NextPosition().x, 0.05f);

    // Warping off the mesh fails and leaves the walker where it was.
    Vec3 at = a.NextPosition();
    EXPECT_FALSE(a.Warp({100, 0, 0}));
    EXPECT_EQ(a.NextPosition(), at);

    // Position updates switched on: the object joins its walker.
    a.updatePosition = true;
    Step();
    EXPECT_LT(Vec3::Distance(o->Position(), a.NextPosition()), 1e-4f);
    EXPECT_GT(o->Position().x, -8.0f);
}

TEST_F(NavigationTest, DisabledAgentsAndAgentsOffTheMeshDoNotWalk) {
    Load(Floor(R"(
      {"name": "A", "position": [-10, 0, 0], "components": [{"type": "NavMeshAgent"}]},
      {"name": "Far", "position": [100, 0, 0], "components": [{"type": "NavMeshAgent"}]})"));
    NavMeshAgent& a = Agent("/A");
    NavMeshAgent& far = Agent("/Far");
    EXPECT_FALSE(far.IsOnNavMesh());
    EXPECT_FALSE(far.SetDestination({0, 0, 0}));
    EXPECT_EQ(far.NextPosition(), Vec3(100, 0, 0));
    // Moved onto the mesh, it joins it.
    Obj("/Far")->SetPosition({10, 0, 10});
    Step();
    EXPECT_TRUE(far.IsOnNavMesh());
    EXPECT_TRUE(far.SetDestination({10, 0, 0}));

    ASSERT_TRUE(a.SetDestination({10, 0, 0}));
    StepSeconds(1.0);
    a.SetEnabled(false);
    EXPECT_FALSE(a.IsActiveAndEnabled());
    EXPECT_FALSE(a.SetDestination({10, 0, 5}));
    Vec3 held = Obj("/A")->Position();
    StepSeconds(0.5);
    EXPECT_EQ(Obj("/A")->Position(), held);
    // Enabled again, it starts from where its object is, without a path.
    Obj("/A")->SetPosition({-10, 0, 5});
    a.SetEnabled(true);
    EXPECT_FALSE(a.HasPath());
    EXPECT_LT(Vec3::Distance(a.NextPosition(), {-10, 0, 5}), 0.05f);
    EXPECT_TRUE(a.SetDestination({-5, 0, 5}));
}

TEST_F(NavigationTest, BrakingAndSpeedChangesShapeTheWalk) {
    // Two walkers on parallel lanes, one braking, one not: the one without braking arrives first
    // and at speed until the end.
    Load(Floor(R"(
      {"name": "Brakes", "position": [-10, 0, -5], "components": [{"type": "NavMeshAgent", "speed": 3}]},
      {"name": "NoBrakes", "position": [-10, 0, 5], "components": [{"type": "NavMeshAgent", "speed": 3, "autoBraking": false}]})"));
    NavMeshAgent& b = Agent("/Brakes");
    NavMeshAgent& n = Agent("/NoBrakes");
    ASSERT_TRUE(b.SetDestination({0, 0, -5}));
    ASSERT_TRUE(n.SetDestination({0, 0, 5}));
    int arrivedB = -1, arrivedN = -1;
    float nSpeedNearEnd = 0;
    for (int f = 0; f < 600 && (arrivedB < 0 || arrivedN < 0); ++f) {
        Step();
        float dn = Vec3::Distance(n.NextPosition(), {0, 0, 5});
        if (dn > 0.2f && dn < 0.5f) nSpeedNearEnd = n.Velocity().Magnitude();
        if (arrivedB < 0 && Vec3::Distance(b.NextPosition(), {0, 0, -5}) < 0.01f) arrivedB = f;
        if (arrivedN < 0 && dn < 0.01f) arrivedN = f;
    }
    ASSERT_GE(arrivedN, 0);
    ASSERT_GE(arrivedB, 0);
    EXPECT_LT(arrivedN + 15, arrivedB);
    EXPECT_NEAR(nSpeedNearEnd, 3.0f, 0.1f);
    EXPECT_LT(Vec3::Distance(Obj("/NoBrakes")->Position(), {0, 0, 5}), 0.05f);

    // A new speed counts from the next step.
    ASSERT_TRUE(b.SetDestination({15, 0, -5}));
    b.speed = 1.5f;
    StepSeconds(2.0);
    EXPECT_NEAR(b.Velocity().Magnitude(), 1.5f, 0.05f);
}

TEST_F(NavigationTest, WalkersAtRestStillMeetTheOthersAndWalkWhenSent) {
    // One walker stands with nothing to do, another is sent straight through its spot, a third
    // stands far from both.
    Load(Floor(R"(
      {"name": "Still", "position": [0, 0, 0], "components": [{"type": "NavMeshAgent"}]},
      {"name": "Walker", "position": [-10, 0, 0.1], "components": [{"type": "NavMeshAgent"}]},
      {"name": "Far", "position": [15, 0, 15], "components": [{"type": "NavMeshAgent"}]})"));
    NavMeshAgent& still = Agent("/Still");
    NavMeshAgent& walker = Agent("/Walker");
    NavMeshAgent& far = Agent("/Far");
    StepSeconds(1.0);
    const Vec3 farAt = far.NextPosition();
    ASSERT_TRUE(walker.SetDestination({10, 0, 0.1f}));
    float closest = 100;
    for (int f = 0; f < 60 * 8; ++f) {
        Step();
        closest = std::min(closest, Vec3::Distance(walker.NextPosition(), still.NextPosition()));
    }
    // The walker steers round the one standing, well clear of it.
    EXPECT_GT(closest, 1.2f);
    EXPECT_LT(Vec3::Distance(walker.NextPosition(), {10, 0, 0.1f}), 0.1f);
    EXPECT_EQ(far.NextPosition(), farAt);
    EXPECT_EQ(far.Velocity(), Vec3{});

    // Sent after standing for long, each walks like any other: the one that stood among others
    // steers round the walker now standing at its goal, the far one walks to its own.
    ASSERT_TRUE(still.SetDestination({19.5f, 0, 0.1f}));
    ASSERT_TRUE(far.SetDestination({15, 0, 5}));
    closest = 100;
    for (int f = 0; f < 60 * 8; ++f) {
        Step();
        closest = std::min(closest, Vec3::Distance(walker.NextPosition(), still.NextPosition()));
    }
    EXPECT_GT(closest, 1.2f);
    EXPECT_LT(Vec3::Distance(far.NextPosition(), {15, 0, 5}), 0.1f);
}

// The path around kWall, corner by corner.
std::vector<Vec3> AroundTheWall() {
    NavMeshPath path;
    if (!NavMesh::CalculatePath({-5, 0, 0}, {5, 0, 0}, NavMesh::AllAreas, path)) return {};
    return path.Corners();
}

std::vector<Vec3> NavigationTest::AroundTheWallInANewRun() {
    NavMeshCache::ClearMemory();
    ClearTrace();
    Load(Floor(kWall), "next");
    return AroundTheWall();
}

TEST_F(NavigationTest, MeshesAreBuiltOnlyWhenAskedForAndThenOncePerGeometry) {
    // Earlier tests in this process may have built the same geometry.
    NavMeshCache::ClearMemory();
    const NavMeshCache::Counts before = NavMeshCache::Stats();
    // No agent: the load builds nothing, the first query does.
    Load(Floor(kWall));
    EXPECT_EQ(NavMeshCache::Stats().builds, before.builds);
    const std::vector<Vec3> built = AroundTheWall();
    ASSERT_GE(built.size(), 3u);
    EXPECT_EQ(NavMeshCache::Stats().builds, before.builds + 1);
    int done = -1, total = -1;
    NavBuildProgress(done, total);
    EXPECT_EQ(total, 0) << "no build runs now";

    // The same geometry again (as a reload would): from memory, the same mesh.
    Load(Floor(kWall), "again");
    EXPECT_EQ(AroundTheWall(), built);
    EXPECT_EQ(NavMeshCache::Stats().builds, before.builds + 1);
    EXPECT_EQ(NavMeshCache::Stats().memoryHits, before.memoryHits + 1);

    // An agent in the scene needs the mesh at once; moved geometry is another mesh.
    Load(Floor(
        R"({"name": "Wall", "position": [0, 1, 2], "components": [{"type": "BoxCollider", "size": [1, 2, 20]}]},
      {"name": "A", "position": [-5, 0, 0], "components": [{"type": "NavMeshAgent"}]})"));
    EXPECT_EQ(NavMeshCache::Stats().builds, before.builds + 2);
    EXPECT_NE(AroundTheWall(), built);
}

TEST_F(NavigationTest, EveryChangeOfACollidersShapeOrPlaceIsAnotherMesh) {
    // Each obstacle differs from the one before it in one thing: each is another mesh, and the
    // same one loaded again is the mesh already made.
    const char* obstacles[] = {
        R"("position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 2, 20]}])",
        R"("position": [0, 1, 2], "components": [{"type": "BoxCollider", "size": [1, 2, 20]}])",
        R"("position": [0, 1, 2], "components": [{"type": "BoxCollider", "size": [1.5, 2, 20]}])",
        R"("position": [0, 1, 2], "rotation": [0, 30, 0], "components": [{"type": "BoxCollider", "size": [1.5, 2, 20]}])",
        R"("position": [0, 1, 2], "rotation": [0, 30, 0], "components": [
            {"type": "BoxCollider", "size": [1.5, 2, 20], "center": [1, 0, 0]}])",
        R"("position": [5, 1, 5], "components": [{"type": "CapsuleCollider", "radius": 1, "height": 4}])",
        R"("position": [5, 1, 5], "components": [{"type": "CapsuleCollider", "radius": 1.5, "height": 4}])",
        R"("position": [5, 1, 5], "components": [{"type": "CapsuleCollider", "radius": 1.5, "height": 6}])",
        R"("position": [5, 1, 5], "components": [
            {"type": "CapsuleCollider", "radius": 1.5, "height": 6, "direction": 0}])",
        R"("position": [5, 1, 5], "components": [{"type": "SphereCollider", "radius": 1}])",
        R"("position": [5, 1, 5], "components": [{"type": "SphereCollider", "radius": 2}])",
        R"("position": [5, 1, 5], "scale": [2, 1, 2], "components": [{"type": "SphereCollider", "radius": 2}])",
        R"("position": [5, 0.5, 5], "components": [{"type": "MeshCollider", "shape": "cube"}])",
        R"("position": [5, 0.5, 5], "scale": [3, 1, 3], "components": [{"type": "MeshCollider", "shape": "cube"}])",
        R"("position": [5, 0.5, 5], "scale": [3, 1, 3], "components": [{"type": "MeshCollider",
            "vertices": [[-1, 0, -1], [-1, 0, 1], [1, 0, 1], [1, 0, -1]], "triangles": [0, 1, 2, 0, 2, 3]}])",
        R"("position": [5, 0.5, 5], "scale": [3, 1, 3], "components": [{"type": "MeshCollider",
            "vertices": [[-1, 0, -1], [-1, 0, 1], [1, 0.2, 1], [1, 0, -1]], "triangles": [0, 1, 2, 0, 2, 3]}])",
    };
    NavMeshCache::ClearMemory();
    int n = 0;
    for (const char* o : obstacles) {
        SCOPED_TRACE(o);
        const std::string scene = Floor(std::string(R"({"name": "Obstacle", )") + o + "}");
        const int builds = NavMeshCache::Stats().builds;
        Load(scene, "first" + std::to_string(n));
        ASSERT_TRUE(NavMesh::HasMesh());
        EXPECT_EQ(NavMeshCache::Stats().builds, builds + 1);
        Load(scene, "again" + std::to_string(n));
        ASSERT_TRUE(NavMesh::HasMesh());
        EXPECT_EQ(NavMeshCache::Stats().builds, builds + 1);
        ++n;
    }
}

TEST_F(NavigationTest, ScenesOfOneGeometryShareTheMeshReadBackEvenAfterTheCacheForgetsIt) {
    NavMeshCache::ClearMemory();
    Load(Floor(kWall));
    const std::vector<Vec3> built = AroundTheWall();
    ASSERT_GE(built.size(), 3u);
    const uint64_t key = NavMeshCache::Key(NavigationSystem::Gather(Rt(), nullptr), NavBuildConfig{});
    auto never = [] {
        ADD_FAILURE() << "built again";
        return NavMeshPtr{};
    };
    // Read back once, then the same mesh for every later scene.
    const NavMeshCache::SharedMesh first = NavMeshCache::Get(key, never);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NavMeshCache::Get(key, never), first);
    Load(Floor(kWall), "again");
    EXPECT_EQ(AroundTheWall(), built);
    // The scene keeps its mesh when the cache lets go of it.
    NavMeshCache::ClearMemory();
    EXPECT_EQ(AroundTheWall(), built);
}

TEST_F(NavigationTest, PointsAskedAgainAreAnsweredFromTheMeshOfTheSceneNow) {
    // The same ends, asked many times, on a floor, then with the floor moved away, then back.
    NavMeshPath path;
    Load(Floor());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(NavMesh::CalculatePath({-5, 0, 0}, {5, 0, 0}, NavMesh::AllAreas, path));
    Load(R"({"objects": [{"name": "Floor", "position": [100, -0.5, 0],
             "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]}]})",
         "elsewhere");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(NavMesh::CalculatePath({-5, 0, 0}, {5, 0, 0}, NavMesh::AllAreas, path));
    Load(Floor(), "back");
    ASSERT_TRUE(NavMesh::CalculatePath({-5, 0, 0}, {5, 0, 0}, NavMesh::AllAreas, path));
    EXPECT_NEAR(Vec3::Distance(path.Corners().back(), {5, 0, 0}), 0.0f, 0.15f);
}

TEST_F(NavigationTest, CacheFilesCarryMeshesToTheNextRunAndDamagedOnesAreRebuilt) {
    TempDir dir;
    NavMeshCache::SetFolder(dir.Path());
    NavMeshCache::ClearMemory();
    Load(Floor(kWall));
    const std::vector<Vec3> built = AroundTheWall();
    ASSERT_GE(built.size(), 3u);
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // The layout's file and the mesh's alone, no temporary left behind.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string().rfind("navlayout-", 0), 0u);
    const std::filesystem::path file = files[1];
    EXPECT_EQ(file.filename().string().rfind("navmesh-", 0), 0u);
    const std::string good = TempDir::Read(file);

    // The next run: memory is empty, the file serves.
    NavMeshCache::Counts before = NavMeshCache::Stats();
    EXPECT_EQ(AroundTheWallInANewRun(), built);
    EXPECT_EQ(NavMeshCache::Stats().fileHits, before.fileHits + 1);
    EXPECT_EQ(NavMeshCache::Stats().builds, before.builds);
    EXPECT_TRUE(Logs().empty());

    // Cut short, one byte changed, empty, or another scene's mesh under this name: one log line,
    // a new build, and a sound file again.
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x5a;
    Load(Floor(), "other");
    ASSERT_TRUE(NavMesh::HasMesh());
    std::string foreign;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path() != file && e.path().filename().string().rfind("navmesh-", 0) == 0)
            foreign = TempDir::Read(e.path());
    ASSERT_FALSE(foreign.empty());
    for (const std::string& bad : {good.substr(0, good.size() / 3), flipped, std::string(), foreign}) {
        TempDir::Write(file, bad);
        before = NavMeshCache::Stats();
        EXPECT_EQ(AroundTheWallInANewRun(), built);
        EXPECT_EQ(NavMeshCache::Stats().builds, before.builds + 1);
        EXPECT_EQ(NavMeshCache::Stats().damaged, before.damaged + 1);
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(file.string()), std::string::npos) << logs[0];
        EXPECT_EQ(TempDir::Read(file), good);
    }
    NavMeshCache::SetFolder({});
}

TEST_F(NavigationTest, LayoutFilesFindTheMeshOfAnEarlierRunAndDamagedOnesAreWrittenAgain) {
    TempDir dir;
    NavMeshCache::SetFolder(dir.Path());
    NavMeshCache::ClearMemory();
    Load(Floor(kWall));
    const std::vector<Vec3> built = AroundTheWall();
    ASSERT_GE(built.size(), 3u);
    std::filesystem::path layoutFile;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("navlayout-", 0) == 0) layoutFile = e.path();
    ASSERT_FALSE(layoutFile.empty());
    const std::string good = TempDir::Read(layoutFile);

    // The next run knows the mesh's key from the layout's file and takes the mesh from its own.
    NavMeshCache::Counts before = NavMeshCache::Stats();
    EXPECT_EQ(AroundTheWallInANewRun(), built);
    EXPECT_EQ(NavMeshCache::Stats().layoutFileHits, before.layoutFileHits + 1);
    EXPECT_EQ(NavMeshCache::Stats().fileHits, before.fileHits + 1);
    EXPECT_EQ(NavMeshCache::Stats().builds, before.builds);
    EXPECT_TRUE(Logs().empty());

    // Cut short, one byte changed or empty: one log line, the geometry read again, the same
    // mesh from its file, and a sound layout file again. Of the layout's files of four other
    // builds, the three last written stay.
    std::vector<std::filesystem::path> others;
    for (int i = 1; i <= 4; ++i) {
        std::string name = layoutFile.filename().string();
        name.replace(name.size() - 20, 16, "000000000000000" + std::to_string(i));
        others.push_back(dir.Path() / name);
        TempDir::Write(others.back(), good);
        std::filesystem::last_write_time(
            others.back(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(10 - i));
    }
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x5a;
    for (const std::string& bad : {good.substr(0, good.size() / 2), flipped, std::string()}) {
        TempDir::Write(layoutFile, bad);
        before = NavMeshCache::Stats();
        EXPECT_EQ(AroundTheWallInANewRun(), built);
        EXPECT_EQ(NavMeshCache::Stats().layoutFileHits, before.layoutFileHits);
        EXPECT_EQ(NavMeshCache::Stats().damaged, before.damaged + 1);
        EXPECT_EQ(NavMeshCache::Stats().fileHits, before.fileHits + 1);
        EXPECT_EQ(NavMeshCache::Stats().builds, before.builds);
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(layoutFile.string()), std::string::npos) << logs[0];
        EXPECT_EQ(TempDir::Read(layoutFile), good);
    }
    EXPECT_FALSE(std::filesystem::exists(others[0]));
    for (size_t i = 1; i < others.size(); ++i) EXPECT_TRUE(std::filesystem::exists(others[i])) << i;
    NavMeshCache::SetFolder({});
}

// A load whose navigation mesh takes a while reports its way through the build, not only the
// load's own steps, so the loading panel moves smoothly; the values only grow and end at 1.
TEST(NavigationLoad, TheBuildReportsItsProgressThroughTheLoad) {
    TempDir content;
    std::filesystem::create_directories(content / "scenes");
    TempDir::Write(content / "scenes" / "wide.json", R"({"objects": [
      {"name": "Settings", "components": [{"type": "NavMeshSettings", "tileSize": 16}]},
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [120, 1, 120]}]},
      {"name": "Walker", "components": [{"type": "NavMeshAgent"}]}]})");
    EngineOptions opts;
    opts.contentDir = content.Path().string();
    Engine engine(opts);
    std::vector<float> seen;
    engine.Rt().SetLoadObserver([&](const std::string& name, float p) {
        EXPECT_EQ(name, "wide");
        seen.push_back(p);
    });
    engine.Rt().LoadSceneNow("wide");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_EQ(seen.back(), 1.0f);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;
    // Reports inside the services' part (0.6 to 1) beyond one a service: the build's tiles.
    const size_t inServices = std::count_if(seen.begin(), seen.end(), [](float p) { return p > 0.6f; });
    EXPECT_GT(inServices, 30u);
}

}  // namespace
}  // namespace hp::test
