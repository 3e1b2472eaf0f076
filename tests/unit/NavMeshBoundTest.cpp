// Geometry the navigation mesh builder cannot hold is refused with one line, not built until the
// tile numbers overflow.
#include <gtest/gtest.h>

#include <limits>

#include "host/navigation/NavMeshBuilder.h"
#include "unit/TraceCapture.h"

namespace {

// Two floor squares of 10 m, centred at -x and +x (and -z and +z when diagonal).
hp::NavBuildInput TwoFloors(float x, bool diagonal = false) {
    hp::NavBuildInput in;
    for (float cx : {-x, x}) {
        const float cz = diagonal ? cx : 0;
        in.Add({{cx - 5, 0, cz - 5}, {cx + 5, 0, cz - 5}, {cx + 5, 0, cz + 5}, {cx - 5, 0, cz + 5}},
               {0, 2, 1, 0, 3, 2});
    }
    return in;
}

TEST(NavMeshBound, GeometryBeyondTheWorldBoundOrTooFineIsRefusedWithOneLine) {
    struct Case {
        const char* name;
        float x;
        float cellSize;
        bool diagonal;
        const char* line;
    };
    const Case cases[] = {
        {"thousands of km apart", 4.0e6f, 0.2f, false,
         "Navigation mesh not built: geometry reaches -4000005"},
        {"past a float", std::numeric_limits<float>::infinity(), 0.2f, false,
         "Navigation mesh not built: geometry reaches"},
        {"too many cells for the tiles", 9000.0f, 0.01f, true, "Navigation mesh not built: 18010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        hp::NavBuildConfig cfg;
        cfg.cellSize = c.cellSize;
        EXPECT_EQ(hp::NavMeshBuilder::Build(TwoFloors(c.x, c.diagonal), cfg, 1), nullptr);
        auto logs = trace.LogTexts();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind(c.line, 0), 0u) << logs[0];
    }
}

TEST(NavMeshBound, FloorsFarApartWithinTheBoundStillBuild) {
    TraceCapture trace;
    EXPECT_NE(hp::NavMeshBuilder::Build(TwoFloors(9000.0f), hp::NavBuildConfig{}, 2), nullptr);
    EXPECT_TRUE(trace.LogTexts().empty());
}

}  // namespace
