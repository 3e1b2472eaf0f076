#pragma once
// Builds a tiled Detour mesh from world-space triangles with Recast. Tiles are built on a few
// threads and joined in tile order, so the result does not depend on the thread count.

#include <DetourNavMesh.h>

#include <functional>
#include <memory>
#include <vector>

#include "host/navigation/NavBuildProgress.h"
#include "platform/Math.h"

namespace hp {

class NavMeshSettings;

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const;
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;

// The values a build uses; from a scene's NavMeshSettings (clamped to its ranges), or the
// defaults. Units as the settings' fields of the same name: metres, degrees for the slope, cells
// for the tile size, square metres for the region area.
struct NavBuildConfig {
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f;
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    int tileSize = 64;
    float minRegionArea = 2.0f;

    static NavBuildConfig From(const NavMeshSettings* s);
};

struct NavBuildInput {
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<int> triangles;   // three indices per triangle
    void Add(const std::vector<Vec3>& verts, const std::vector<int>& tris);
};

class NavMeshBuilder {
public:
    // None when nothing is walkable. `threads` 0: as many as the machine has, up to four.
    // `progress` (tiles done, tiles in all) is called on the calling thread between the tiles it
    // builds itself, so a loading screen on that thread can move while the others work.
    static NavMeshPtr Build(const NavBuildInput& input, const NavBuildConfig& config, int threads = 0,
                            const std::function<void(int done, int total)>& progress = {});
};

}  // namespace hp
