// What the crowd's memos give (a walker's wall list, a placing's nearest polygon) is, byte for byte,
// what Detour works out for the same question; they answer only their own crowd's query and the
// filters as they were.
#include <gtest/gtest.h>

#include <DetourLocalBoundary.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/navigation/NavMeshBuilder.h"
#include "host/navigation/PlacementMemo.h"
#include "host/navigation/WallListMemo.h"
#include "host/physics/PrimitiveMeshes.h"

namespace hp {
namespace {

// A 30 × 30 floor with a wall across it and a post: walls of every kind within reach of a walker.
NavMeshPtr Ground() {
    NavBuildInput in;
    auto box = [&](Vec3 centre, Vec3 half) {
        CollisionMesh m;
        PrimitiveMeshes::Box(half, m);
        for (Vec3& v : m.vertices) v = v + centre;
        in.Add(m.vertices, m.triangles);
    };
    box({0, -0.5f, 0}, {15, 0.5f, 15});
    box({0, 1, 0}, {0.5f, 1, 8});
    box({5, 1, 5}, {0.6f, 1, 0.6f});
    return NavMeshBuilder::Build(in, NavBuildConfig{}, 1);
}

using Query = std::unique_ptr<dtNavMeshQuery, decltype(&dtFreeNavMeshQuery)>;

// A wall list made into zeroed memory, so two lists compare as whole objects.
struct List {
    alignas(dtLocalBoundary) unsigned char bytes[sizeof(dtLocalBoundary)];
    dtLocalBoundary* b;
    List() {
        std::memset(bytes, 0, sizeof bytes);
        b = new (bytes) dtLocalBoundary();
    }
    ~List() { b->~dtLocalBoundary(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
};

struct Ask {
    dtPolyRef ref;
    float pos[3];
};

TEST(WallListMemo, ListsGivenFromMemoryAreDetoursOwnForTheSameQuestion) {
    NavMeshPtr mesh = Ground();
    ASSERT_TRUE(mesh);
    Query query(dtAllocNavMeshQuery(), &dtFreeNavMeshQuery);
    ASSERT_TRUE(dtStatusSucceed(query->init(mesh.get(), 512)));
    dtQueryFilter filter;
    const float ext[3] = {1, 2, 1};
    std::vector<Ask> asks;
    for (float x = -6; x <= 7; x += 1.3f)
        for (float z = -9; z <= 9; z += 1.7f) {
            Ask a{};
            const float p[3] = {x, 0, z};
            if (dtStatusSucceed(query->findNearestPoly(p, ext, &filter, &a.ref, a.pos)) && a.ref)
                asks.push_back(a);
        }
    ASSERT_GT(asks.size(), 40u);
    const float range = 4.8f;  // the crowd's collision query range for the game's walkers

    // Each question twice with the memo armed (made, then given), and once without it.
    WallListMemo memo;
    memo.Reset(query.get());
    int withWalls = 0;
    for (const Ask& a : asks) {
        List own, made, given;
        own.b->update(a.ref, a.pos, range, query.get(), &filter);
        {
            const WallListMemo::Armed armed(memo);
            made.b->update(a.ref, a.pos, range, query.get(), &filter);
            given.b->update(a.ref, a.pos, range, query.get(), &filter);
        }
        EXPECT_EQ(std::memcmp(own.bytes, made.bytes, sizeof own.bytes), 0) << a.pos[0] << ", " << a.pos[2];
        EXPECT_EQ(std::memcmp(own.bytes, given.bytes, sizeof own.bytes), 0) << a.pos[0] << ", " << a.pos[2];
        withWalls += own.b->getSegmentCount() > 0;
    }
    EXPECT_GT(withWalls, 10);
    EXPECT_EQ(memo.Misses(), asks.size());
    EXPECT_EQ(memo.Hits(), asks.size());  // the crowd's calls reach the memo at all

    // A list given into a boundary that held another one is the one Detour would leave there.
    {
        List own, reused;
        own.b->update(asks[0].ref, asks[0].pos, range, query.get(), &filter);
        reused.b->update(asks[0].ref, asks[0].pos, range, query.get(), &filter);
        const WallListMemo::Armed armed(memo);
        reused.b->update(asks.back().ref, asks.back().pos, range, query.get(), &filter);
        own.b->update(asks.back().ref, asks.back().pos, range, query.get(), &filter);
        EXPECT_EQ(std::memcmp(own.bytes, reused.bytes, sizeof own.bytes), 0);
    }

    // Another query (another crowd) is never answered from this memo, nor another range.
    Query other(dtAllocNavMeshQuery(), &dtFreeNavMeshQuery);
    ASSERT_TRUE(dtStatusSucceed(other->init(mesh.get(), 512)));
    const uint64_t hits = memo.Hits();
    {
        const WallListMemo::Armed armed(memo);
        List a, b;
        a.b->update(asks[3].ref, asks[3].pos, range, other.get(), &filter);
        b.b->update(asks[3].ref, asks[3].pos, range * 0.5f, query.get(), &filter);
    }
    EXPECT_EQ(memo.Hits(), hits);

    // A filter edited between two asks: the list made with it as it is now.
    int changed = 0;
    for (const Ask& a : asks) {
        List before;
        {
            const WallListMemo::Armed armed(memo);
            before.b->update(a.ref, a.pos, range, query.get(), &filter);
        }
        filter.setExcludeFlags(0xffff);
        List own, given;
        own.b->update(a.ref, a.pos, range, query.get(), &filter);
        {
            const WallListMemo::Armed armed(memo);
            given.b->update(a.ref, a.pos, range, query.get(), &filter);
        }
        filter.setExcludeFlags(0);
        EXPECT_EQ(std::memcmp(own.bytes, given.bytes, sizeof own.bytes), 0) << a.pos[0] << ", " << a.pos[2];
        changed += std::memcmp(before.bytes, own.bytes, sizeof own.bytes) != 0;
    }
    EXPECT_GT(changed, 10);  // the edit makes other lists, so the check above means something
}

// One nearest-polygon search's written answer, from outputs filled with marks beforehand.
struct Nearest {
    dtStatus status = 0;
    dtPolyRef ref = 0xdeadbeef;
    float point[3] = {1234.5f, -1234.5f, 99.0f};
    bool operator==(const Nearest& o) const {
        return status == o.status && ref == o.ref && std::memcmp(point, o.point, sizeof point) == 0;
    }
};

Nearest Search(const dtNavMeshQuery& q, const float* centre, const float* ext, const dtQueryFilter& f,
               bool withPoint = true) {
    Nearest n;
    n.status = q.findNearestPoly(centre, ext, &f, &n.ref, withPoint ? n.point : nullptr);
    return n;
}

TEST(PlacementMemo, NearestPolygonsGivenFromMemoryAreDetoursOwnAnswers) {
    NavMeshPtr mesh = Ground();
    ASSERT_TRUE(mesh);
    Query query(dtAllocNavMeshQuery(), &dtFreeNavMeshQuery);
    ASSERT_TRUE(dtStatusSucceed(query->init(mesh.get(), 512)));
    dtQueryFilter filter;
    // On the floor, beside and on the wall, above the post, off the floor within reach and beyond.
    struct Case {
        float centre[3], ext[3];
    };
    std::vector<Case> cases;
    for (float x : {-14.0f, -3.1f, 0.0f, 0.45f, 5.0f, 13.9f, 16.0f, 40.0f})
        for (float y : {0.0f, 2.0f, -3.0f})
            for (float half : {0.5f, 2.0f}) cases.push_back({{x, y, 0.3f * x}, {half, half * 2, half}});

    PlacementMemo memo;
    memo.Reset(query.get());
    int found = 0, missed = 0;
    for (const Case& c : cases) {
        const Nearest own = Search(*query, c.centre, c.ext, filter);
        Nearest made, given, refOnly;
        {
            const PlacementMemo::Armed armed(memo);
            made = Search(*query, c.centre, c.ext, filter);
            given = Search(*query, c.centre, c.ext, filter);
            refOnly = Search(*query, c.centre, c.ext, filter, false);
        }
        EXPECT_TRUE(own == made) << c.centre[0] << ", " << c.centre[1];
        EXPECT_TRUE(own == given) << c.centre[0] << ", " << c.centre[1];
        EXPECT_EQ(refOnly.ref, own.ref);
        EXPECT_EQ(refOnly.point[0], 1234.5f);  // no point asked for, none written
        (own.ref ? found : missed) += 1;
    }
    EXPECT_GT(found, 10);
    EXPECT_GT(missed, 3);
    EXPECT_EQ(memo.Misses(), cases.size());
    EXPECT_EQ(memo.Hits(), 2 * cases.size());  // the searches reach the memo at all

    // Another query (another crowd) is never answered from this memo.
    Query other(dtAllocNavMeshQuery(), &dtFreeNavMeshQuery);
    ASSERT_TRUE(dtStatusSucceed(other->init(mesh.get(), 512)));
    const uint64_t hits = memo.Hits();
    {
        const PlacementMemo::Armed armed(memo);
        Search(*other, cases[0].centre, cases[0].ext, filter);
    }
    EXPECT_EQ(memo.Hits(), hits);

    // A filter edited between two asks: the answer found with it as it is now.
    for (const Case& c : cases) {
        {
            const PlacementMemo::Armed armed(memo);
            Search(*query, c.centre, c.ext, filter);
        }
        filter.setIncludeFlags(0);
        const Nearest own = Search(*query, c.centre, c.ext, filter);
        Nearest given;
        {
            const PlacementMemo::Armed armed(memo);
            given = Search(*query, c.centre, c.ext, filter);
        }
        filter.setIncludeFlags(0xffff);
        EXPECT_EQ(own.ref, 0u);
        EXPECT_TRUE(own == given) << c.centre[0] << ", " << c.centre[1];
    }
}

}  // namespace
}  // namespace hp
