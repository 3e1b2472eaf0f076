#pragma once
// The walkers' next corners, kept by the corridor they were found along. Each crowd step finds
// every walking walker's next few corners (Detour's findStraightPath along its corridor); a
// fighter's walker placed again where it stood and sent on along the same corridor asks the same
// question step after step. Armed around the service's crowd step, the search (the program's own
// dtNavMeshQuery::findStraightPath, found before Detour's) writes the kept corners as the search
// would, else searches with Detour's and keeps them. Unarmed, and for every other query or a
// question larger than kept here, Detour works as ever.

#include <DetourNavMeshQuery.h>

#include <cstdint>

#include "host/navigation/CrowdMemo.h"

namespace hp {

struct CornerQuestion {
    static constexpr int kMaxPath = 32;    // corridors up to this many polygons are kept
    static constexpr int kMaxCorners = 8;  // and answers up to this many corners
    uint32_t start[3], end[3];             // the bits asked with
    int32_t pathSize, maxCorners, options;
    dtPolyRef path[kMaxPath];  // the corridor, zero past its size
};

struct Corners {
    dtStatus status;
    int count;
    float points[CornerQuestion::kMaxCorners][3];
    unsigned char flags[CornerQuestion::kMaxCorners];
    dtPolyRef refs[CornerQuestion::kMaxCorners];
};

using CornerMemo = CrowdMemo<CornerQuestion, Corners>;

}  // namespace hp
