#pragma once
// The crowd's placings, kept by where they were asked. Placing a walker (Detour's addAgent) looks
// for the mesh polygon nearest the place; the fighters' walker, placed again where it stood over
// and over, asks the same question each time. Armed around the service's own calls into the
// crowd, the nearest-polygon search (the program's own dtNavMeshQuery::findNearestPoly, found
// before Detour's) hands the kept answer over as the search would write it, else searches with
// Detour's and keeps the answer. Unarmed, and for every other query, Detour works as ever.

#include <DetourNavMeshQuery.h>

#include <cstdint>

#include "host/navigation/CrowdMemo.h"

namespace hp {

struct PlacementQuestion {
    uint32_t center[3], extents[3];  // the bits asked with
};

struct Placement {
    dtStatus status;
    dtPolyRef ref;
    float point[3];  // the nearest point, when a polygon was found
};

using PlacementMemo = CrowdMemo<PlacementQuestion, Placement>;

}  // namespace hp
