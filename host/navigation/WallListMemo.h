#pragma once
// The crowd's wall lists, kept by what they are made from. Detour makes a walker's list of nearby
// walls (its local boundary) anew whenever the walker is placed again or gets a new path, inside
// the crowd's step, by a search of the mesh around it; a fighter pulled back to where it stood and
// sent on again asks for the same list from the same polygon and point, over and over. Armed
// around the service's crowd step, the crowd's wall-list making (the program's own
// dtLocalBoundary::update, found before Detour's) gives the kept list, else makes it with Detour's
// and keeps it. Unarmed, Detour works as ever.

#include <DetourNavMeshQuery.h>

#include <cstdint>

#include "host/navigation/CrowdMemo.h"

namespace hp {

struct WallListQuestion {
    dtPolyRef ref;
    uint32_t pos[3], range;  // the bits of the walker's point and of its collision query range
};

// What one making of a wall list leaves in the walker's boundary (Detour's own layout).
struct WallList {
    float center[3];
    int segmentCount;
    float segments[8][7];  // each: start, end, distance kept for pruning
    int polyCount;
    dtPolyRef polys[16];
};

using WallListMemo = CrowdMemo<WallListQuestion, WallList>;

}  // namespace hp
