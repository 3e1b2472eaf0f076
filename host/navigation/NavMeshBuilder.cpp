/*
 * Turns world-space triangles into one tiled Detour mesh. Build refuses geometry past the world
 * bound, plans the cells and the tile grid, lists the triangles each tile touches, builds the
 * tiles on several threads and joins them on the calling thread. While the threads run, the input
 * and the grid are only read, and each tile writes to its own result slot. Tile data is allocated
 * by Detour and passes through the result list to the mesh, or is freed while joining. Two atomic
 * counters carry the progress to whichever thread asks.
 */
#include "host/navigation/NavMeshBuilder.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "platform/Device.h"
#include "platform/Navigation.h"
#include "platform/WorldBound.h"

namespace hp {

void NavMeshDeleter::operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }

namespace {
std::atomic<int> g_tilesDone{0}, g_tilesTotal{0};
}  // namespace

void NavBuildProgress(int& done, int& total) {
    total = g_tilesTotal.load();
    // The two counters do not change together, so a reader may fall between their updates; the cap
    // keeps done from exceeding the total it returns.
    done = std::min(g_tilesDone.load(), total);
}

// The lower limits keep later steps defined: PlanGrid divides by both cell sizes and by the tile
// size. Null settings give the defaults.
NavBuildConfig NavBuildConfig::From(const NavMeshSettings* s) {
    NavBuildConfig c;
    if (!s) return c;
    c.agentRadius = std::max(s->agentRadius, 0.0f);
    c.agentHeight = std::max(s->agentHeight, 0.1f);
    c.agentClimb = std::max(s->agentClimb, 0.0f);
    c.agentSlope = std::clamp(s->agentSlope, 0.0f, 89.0f);
    c.cellSize = std::max(s->cellSize, 0.01f);
    c.cellHeight = std::max(s->cellHeight, 0.01f);
    c.tileSize = std::clamp(s->tileSize, 16, 1024);
    c.minRegionArea = std::max(s->minRegionArea, 0.0f);
    return c;
}

// The incoming indices count from this call's first vertex, so they are shifted by the vertices
// already held: with 4 vertices present, index 2 becomes 6. The shift must be taken before the
// vertices grow.
void NavBuildInput::Add(const std::vector<Vec3>& verts, const std::vector<int>& tris) {
    const int base = static_cast<int>(vertices.size() / 3);
    size_t at = vertices.size();
    vertices.resize(at + verts.size() * 3);
    for (Vec3 v : verts) {
        vertices[at++] = v.x;
        vertices[at++] = v.y;
        vertices[at++] = v.z;
    }
    at = triangles.size();
    triangles.resize(at + tris.size());
    for (int i : tris) triangles[at++] = base + i;
}

namespace {

// Recast's build steps free what they made through these holders.
struct Heightfield {
    rcHeightfield* p = rcAllocHeightfield();
    ~Heightfield() { rcFreeHeightField(p); }
};
struct Compact {
    rcCompactHeightfield* p = rcAllocCompactHeightfield();
    ~Compact() { rcFreeCompactHeightfield(p); }
};
struct Contours {
    rcContourSet* p = rcAllocContourSet();
    ~Contours() { rcFreeContourSet(p); }
};
struct PolyMesh {
    rcPolyMesh* p = rcAllocPolyMesh();
    ~PolyMesh() { rcFreePolyMesh(p); }
};
struct Detail {
    rcPolyMeshDetail* p = rcAllocPolyMeshDetail();
    ~Detail() { rcFreePolyMeshDetail(p); }
};

// Null data means the tile has nothing to add. Nothing here frees the data, so whoever holds a
// result must give it to a mesh or call dtFree.
struct TileResult {
    unsigned char* data = nullptr;
    int size = 0;
};

// Filled by PlanGrid and then SortIntoTiles, and constant once the tile threads start. The tile
// width is in metres, and tiles are numbered z * tilesX + x.
struct Grid {
    float bmin[3], bmax[3];
    int tilesX = 0, tilesZ = 0;
    float tileWidth = 0;
    rcConfig base{};
    std::vector<std::vector<int>> tileTris;  // triangle numbers overlapping each tile (with its border)
};

// Builds one tile's Detour data. An empty result stands alike for no triangles, no walkable
// surface and a step that failed, so such a tile becomes a gap in the mesh and does not stop the
// build. The two vectors are the calling thread's scratch space, reused from tile to tile.
TileResult BuildTile(rcContext& ctx, const NavBuildInput& in, const Grid& g, int tx, int tz,
                     std::vector<int>& tris, std::vector<unsigned char>& areas) {
    const std::vector<int>& mine = g.tileTris[static_cast<size_t>(tz) * g.tilesX + tx];
    if (mine.empty()) return {};
    rcConfig cfg = g.base;
    // The tile is grown by the border on each side so that its edge is worked out with the
    // neighbouring geometry in view. With 64 cells of 0.2 m and a border of 5 cells, tile 1 covers
    // 12.8 to 25.6 m from the origin and is built from 11.8 to 26.6 m, the 74 cells of cfg.width.
    cfg.bmin[0] = g.bmin[0] + tx * g.tileWidth - cfg.borderSize * cfg.cs;
    cfg.bmin[1] = g.bmin[1];
    cfg.bmin[2] = g.bmin[2] + tz * g.tileWidth - cfg.borderSize * cfg.cs;
    cfg.bmax[0] = g.bmin[0] + (tx + 1) * g.tileWidth + cfg.borderSize * cfg.cs;
    cfg.bmax[1] = g.bmax[1];
    cfg.bmax[2] = g.bmin[2] + (tz + 1) * g.tileWidth + cfg.borderSize * cfg.cs;

    // Only the indices are gathered per tile; they still point into the vertex array shared by all
    // tiles.
    tris.clear();
    for (int t : mine)
        for (int k = 0; k < 3; ++k) tris.push_back(in.triangles[static_cast<size_t>(t) * 3 + k]);
    const int nt = static_cast<int>(mine.size());
    const int nv = static_cast<int>(in.vertices.size() / 3);
    areas.assign(static_cast<size_t>(nt), 0);

    Heightfield hf;
    if (!rcCreateHeightfield(&ctx, *hf.p, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return {};
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, in.vertices.data(), nv, tris.data(), nt,
                            areas.data());
    if (!rcRasterizeTriangles(&ctx, in.vertices.data(), nv, tris.data(), areas.data(), nt, *hf.p,
                              cfg.walkableClimb))
        return {};
    // These filters change which spans count as walkable, so they must run before the compact
    // heightfield, which takes in walkable spans only. The first one makes low steps walkable
    // again, and the next two then remove ledges and places without headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf.p);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf.p);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf.p);

    Compact chf;
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf.p, *chf.p)) return {};
    // The walkable area shrinks by the agent's radius, so that a path for the agent's centre keeps
    // its body off the walls. The distance field and the regions are built from what remains, so
    // this has to come first.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf.p)) return {};
    if (!rcBuildDistanceField(&ctx, *chf.p)) return {};
    if (!rcBuildRegions(&ctx, *chf.p, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return {};

    Contours cset;
    if (!rcBuildContours(&ctx, *chf.p, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset.p)) return {};
    if (cset.p->nconts == 0) return {};
    PolyMesh pm;
    if (!rcBuildPolyMesh(&ctx, *cset.p, cfg.maxVertsPerPoly, *pm.p)) return {};
    if (pm.p->npolys == 0) return {};
    Detail dm;
    if (!rcBuildPolyMeshDetail(&ctx, *pm.p, *chf.p, cfg.detailSampleDist, cfg.detailSampleMaxError, *dm.p))
        return {};
    // Recast rounds span tops up and lifts the mesh a cell more; the heightfield starts half a
    // cell off the world's cell grid (see Build), so this puts surfaces at whole cells back in place.
    const float lift = 0.5f * cfg.ch;
    // Polygon vertices are stored as cell offsets from bmin and move with it, while detail
    // vertices are absolute and have to be moved one by one, by the same amount.
    pm.p->bmin[1] -= lift;
    pm.p->bmax[1] -= lift;
    for (int i = 0; i < dm.p->nverts; ++i) dm.p->verts[i * 3 + 1] -= lift;
    // One area, "Walkable"; its flag bit is what area masks select.
    for (int i = 0; i < pm.p->npolys; ++i) {
        // The flag must be read from Recast's area before the next line overwrites it. A polygon
        // with no flag bits matches no filter's include flags.
        pm.p->flags[i] = pm.p->areas[i] == RC_WALKABLE_AREA ? (1u << NavMesh::WalkableArea) : 0;
        pm.p->areas[i] = NavMesh::WalkableArea;
    }

    dtNavMeshCreateParams p{};
    p.verts = pm.p->verts;
    p.vertCount = pm.p->nverts;
    p.polys = pm.p->polys;
    p.polyAreas = pm.p->areas;
    p.polyFlags = pm.p->flags;
    p.polyCount = pm.p->npolys;
    p.nvp = pm.p->nvp;
    p.detailMeshes = dm.p->meshes;
    p.detailVerts = dm.p->verts;
    p.detailVertsCount = dm.p->nverts;
    p.detailTris = dm.p->tris;
    p.detailTriCount = dm.p->ntris;
    // Taken back from whole cells to metres, so the mesh records the sizes it was built with: a
    // radius of 0.5 m at 0.2 m cells became 3 cells and is stored as 0.6 m.
    p.walkableHeight = cfg.walkableHeight * cfg.ch;
    p.walkableRadius = cfg.walkableRadius * cfg.cs;
    p.walkableClimb = cfg.walkableClimb * cfg.ch;
    p.tileX = tx;
    // Detour numbers its tiles in x and y; its y is the grid's z.
    p.tileY = tz;
    p.tileLayer = 0;
    rcVcopy(p.bmin, pm.p->bmin);
    rcVcopy(p.bmax, pm.p->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    TileResult r;
    if (!dtCreateNavMeshData(&p, &r.data, &r.size)) return {};
    return r;
}

}  // namespace

namespace {
// The largest tile side, in cells, a build may grow to (a heightfield of some millions of cells).
constexpr int kMaxTileCells = 2048;

// Geometry past the world bound would need more tiles, or larger ones, than Recast can hold.
bool WithinWorldBound(const NavBuildInput& in) {
    // The test is written as "not within the bound", so a NaN, which fails every such comparison,
    // is refused as well.
    for (size_t i = 0; i < in.vertices.size(); ++i)
        if (!(std::abs(in.vertices[i]) <= kWorldBound)) {
            Debug::LogError("Navigation mesh not built: geometry reaches " + std::to_string(in.vertices[i]) +
                            " m on the " + "xyz"[i % 3] + " axis, beyond the world bound of " +
                            std::to_string(static_cast<int>(kWorldBound)) + " m");
            return false;
        }
    return true;
}

// Recast's settings for the agent and cells, and the tiling of the geometry's bounds. False when
// the world needs tiles larger than a build may make.
bool PlanGrid(const NavBuildInput& in, const NavBuildConfig& c, Grid& g) {
    rcCalcBounds(in.vertices.data(), static_cast<int>(in.vertices.size() / 3), g.bmin, g.bmax);

    rcConfig& cfg = g.base;
    cfg.cs = c.cellSize;
    cfg.ch = c.cellHeight;
    // Surfaces at whole cell heights then fall in the middle of a cell, away from rounding.
    g.bmin[1] = (std::floor(g.bmin[1] / cfg.ch) - 1.5f) * cfg.ch;
    // Leaves a cell of room above the highest vertex.
    g.bmax[1] += cfg.ch;
    cfg.walkableSlopeAngle = c.agentSlope;
    // Height and radius round up and climb rounds down, so rounding never credits the agent with
    // fitting or climbing more than it can. The 1e-4 keeps a quotient that is a hair off a whole
    // number from costing a cell: a climb of 3.99999 cells counts as 4.
    cfg.walkableHeight = static_cast<int>(std::ceil(c.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(c.agentClimb / cfg.ch + 1e-4f));
    cfg.walkableRadius = static_cast<int>(std::ceil(c.agentRadius / cfg.cs - 1e-4f));
    // Recast takes lengths in cells and areas in square cells: at 0.25 m cells, 12 m becomes 48
    // and a region area of 2 square metres becomes 32.
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = static_cast<int>(c.minRegionArea / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = static_cast<int>(20.0f / (cfg.cs * cfg.cs));
    cfg.maxVertsPerPoly = 6;
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;

    // Polygon references have 22 bits for tile and polygon numbers: larger worlds get larger
    // tiles, so that every tile can still hold a thousand polygons.
    int tileSize = c.tileSize;
    // Gives at least one tile, even for geometry with no extent on the axis. For a square of 1000
    // m at 0.2 m cells, tiles of 64 cells would make 79 by 79, or 6241, so the size doubles once
    // to 128 cells and 40 by 40 tiles.
    auto tilesAlong = [&](int axis, int ts) {
        return std::max(1, static_cast<int>(std::ceil((g.bmax[axis] - g.bmin[axis]) / (ts * cfg.cs))));
    };
    while (tilesAlong(0, tileSize) * tilesAlong(2, tileSize) > 4096) tileSize *= 2;
    if (tileSize > kMaxTileCells) {
        Debug::LogError("Navigation mesh not built: " + std::to_string(g.bmax[0] - g.bmin[0]) + " by " +
                        std::to_string(g.bmax[2] - g.bmin[2]) + " m at cells of " + std::to_string(cfg.cs) +
                        " m needs tiles larger than " + std::to_string(kMaxTileCells) + " cells");
        return false;
    }
    cfg.tileSize = tileSize;
    cfg.width = cfg.height = tileSize + cfg.borderSize * 2;
    g.tileWidth = tileSize * cfg.cs;
    g.tilesX = tilesAlong(0, tileSize);
    g.tilesZ = tilesAlong(2, tileSize);
    return true;
}

// Each triangle goes to every tile its bounds (grown by the tile border) touch.
void SortIntoTiles(const NavBuildInput& in, Grid& g) {
    const size_t nt = in.triangles.size() / 3;
    g.tileTris.resize(static_cast<size_t>(g.tilesX) * g.tilesZ);
    const float border = g.base.borderSize * g.base.cs;
    for (size_t t = 0; t < nt; ++t) {
        // Index 0 is x and index 1 is z; height plays no part in the tiling.
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k) {
            const float* v = &in.vertices[static_cast<size_t>(in.triangles[t * 3 + k]) * 3];
            lo[0] = std::min(lo[0], v[0]);
            hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]);
            hi[1] = std::max(hi[1], v[2]);
        }
        // Bounds grown past the outer edge are clamped to the edge tile. With 12.8 m tiles and a 1
        // m border, a triangle from 12.0 to 12.5 m reaches from 11.0 to 13.5 m and so goes to
        // tiles 0 and 1.
        auto cell = [&](float x, float origin, int n) {
            return std::clamp(static_cast<int>(std::floor((x - origin) / g.tileWidth)), 0, n - 1);
        };
        const int x0 = cell(lo[0] - border, g.bmin[0], g.tilesX),
                  x1 = cell(hi[0] + border, g.bmin[0], g.tilesX);
        const int z0 = cell(lo[1] - border, g.bmin[2], g.tilesZ),
                  z1 = cell(hi[1] + border, g.bmin[2], g.tilesZ);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                g.tileTris[static_cast<size_t>(z) * g.tilesX + x].push_back(static_cast<int>(t));
    }
}

// Every tile, on `threads` threads (the caller's among them), in tile order.
std::vector<TileResult> BuildTiles(const NavBuildInput& in, const Grid& g, int threads,
                                   const std::function<void(int done, int total)>& progress) {
    const int tileCount = g.tilesX * g.tilesZ;
    std::vector<TileResult> results(static_cast<size_t>(tileCount));
    std::atomic<int> next{0};
    g_tilesDone = 0;
    g_tilesTotal = tileCount;
    const std::thread::id caller = std::this_thread::get_id();
    // The shared counter gives each tile number to exactly one thread, and the results are sized
    // beforehand, so writing them needs no lock. Whichever thread builds a tile, it lands in the
    // slot of its number.
    auto work = [&] {
        rcContext ctx(false);
        std::vector<int> tris;
        std::vector<unsigned char> areas;
        for (int i; (i = next.fetch_add(1)) < tileCount;) {
            results[static_cast<size_t>(i)] = BuildTile(ctx, in, g, i % g.tilesX, i / g.tilesX, tris, areas);
            const int done = ++g_tilesDone;
            // The count includes tiles finished by the other threads, so it can jump between two
            // calls.
            if (progress && std::this_thread::get_id() == caller) progress(done, tileCount);
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
    // thread.
    if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    threads = std::min(threads, tileCount);
    {
        // The jthreads join at the end of this scope. That must happen before the results are
        // returned, since the workers hold references to this function's locals.
        std::vector<std::jthread> pool;
        for (int i = 1; i < threads; ++i) pool.emplace_back(work);
        work();
    }
    g_tilesDone = g_tilesTotal = 0;
    return results;
}

// The navigation mesh of the built tiles; it owns their data from here on, and what it cannot
// take is freed. None when no tile holds anything.
NavMeshPtr JoinTiles(const Grid& g, std::vector<TileResult>& results) {
    const int tileCount = g.tilesX * g.tilesZ;
    NavMeshPtr mesh(dtAllocNavMesh());
    dtNavMeshParams params{};
    // The same origin BuildTile places its tiles from, so tile numbers and positions agree.
    rcVcopy(params.orig, g.bmin);
    params.tileWidth = params.tileHeight = g.tileWidth;
    params.maxTiles = tileCount;
    int tileBits = 0;
    while ((1 << tileBits) < tileCount) ++tileBits;
    // The polygon number gets the bits the tile number leaves: 1600 tiles need 11 bits, which
    // leaves 11, or 2048 polygons per tile. Small grids are capped at 16 bits.
    params.maxPolys = 1 << std::min(22 - tileBits, 16);
    bool any = false;
    bool ok = mesh && dtStatusSucceed(mesh->init(&params));
    // The loop runs on even when the mesh could not be set up, because the remaining tile data
    // still has to be freed. A tile added with DT_TILE_FREE_DATA belongs to the mesh; a refused
    // one is still ours.
    for (auto& r : results) {
        if (!r.data) continue;
        if (ok && dtStatusSucceed(mesh->addTile(r.data, r.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            any = true;
        } else {
            dtFree(r.data);
            if (ok) Debug::LogWarning("Navigation mesh: a tile did not fit and was left out");
        }
    }
    return any ? std::move(mesh) : nullptr;
}

}  // namespace

// A null result covers no triangles, refused geometry and nothing walkable alike; refusals are
// logged. The bound is checked before PlanGrid turns distances into whole tile counts.
NavMeshPtr NavMeshBuilder::Build(const NavBuildInput& in, const NavBuildConfig& c, int threads,
                                 const std::function<void(int done, int total)>& progress) {
    if (in.triangles.size() / 3 == 0) return nullptr;
    if (!WithinWorldBound(in)) return nullptr;
    Grid g;
    if (!PlanGrid(in, c, g)) return nullptr;
    SortIntoTiles(in, g);
    std::vector<TileResult> results = BuildTiles(in, g, threads, progress);
    return JoinTiles(g, results);
}

}  // namespace hp
