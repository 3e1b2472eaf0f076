#include "host/navigation/WallListMemo.h"

#include <DetourLocalBoundary.h>
#include <dlfcn.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Detour's own wall-list making, the definition after the one below in the lookup order.
using MakeWalls = void (*)(dtLocalBoundary*, dtPolyRef, const float*, float, dtNavMeshQuery*,
                           const dtQueryFilter*);

MakeWalls DetourMakeWalls() {
    static const MakeWalls make = [] {
        void* f = dlsym(RTLD_NEXT, "_ZN15dtLocalBoundary6updateEjPKffP14dtNavMeshQueryPK13dtQueryFilter");
        if (!f) {
            std::fprintf(stderr, "harbor-patrol: Detour's dtLocalBoundary::update was not found: %s\n",
                         dlerror());
            std::abort();
        }
        return reinterpret_cast<MakeWalls>(f);
    }();
    return make;
}

}  // namespace

// The crowd's calls to make a walker's wall list come here (the program's definition is found before
// the library's): the armed memo's answer when it has one, else Detour's, then kept.
void dtLocalBoundary::update(dtPolyRef ref, const float* pos, const float collisionQueryRange,
                             dtNavMeshQuery* navquery, const dtQueryFilter* filter) {
    using hp::WallList;
    static_assert(MAX_LOCAL_SEGS == 8 && MAX_LOCAL_POLYS == 16 &&
                  sizeof(Segment) == sizeof(WallList::segments[0]));
    hp::WallListMemo* memo = ref ? hp::WallListMemo::Current() : nullptr;
    hp::WallListQuestion question{};
    if (memo) {
        question = {ref,
                    {std::bit_cast<uint32_t>(pos[0]), std::bit_cast<uint32_t>(pos[1]),
                     std::bit_cast<uint32_t>(pos[2])},
                    std::bit_cast<uint32_t>(collisionQueryRange)};
        if (const WallList* kept = memo->Find(navquery, question, filter)) {
            // Exactly what the making writes: the centre, the counts and the entries below them.
            std::memcpy(m_center, kept->center, sizeof m_center);
            m_nsegs = kept->segmentCount;
            std::memcpy(m_segs, kept->segments, sizeof(Segment) * static_cast<size_t>(m_nsegs));
            m_npolys = kept->polyCount;
            std::memcpy(m_polys, kept->polys, sizeof(dtPolyRef) * static_cast<size_t>(m_npolys));
            return;
        }
    }
    DetourMakeWalls()(this, ref, pos, collisionQueryRange, navquery, filter);
    if (!memo) return;
    WallList made{};
    std::memcpy(made.center, m_center, sizeof m_center);
    made.segmentCount = m_nsegs;
    std::memcpy(made.segments, m_segs, sizeof(Segment) * static_cast<size_t>(m_nsegs));
    made.polyCount = m_npolys;
    std::memcpy(made.polys, m_polys, sizeof(dtPolyRef) * static_cast<size_t>(m_npolys));
    memo->Keep(navquery, question, filter, made);
}
