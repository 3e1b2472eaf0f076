#include "host/navigation/PlacementMemo.h"

#include <dlfcn.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Detour's own search, the definition after the one below in the lookup order.
using FindNearest = dtStatus (*)(const dtNavMeshQuery*, const float*, const float*, const dtQueryFilter*,
                                 dtPolyRef*, float*);

FindNearest DetourFindNearest() {
    static const FindNearest find = [] {
        void* f = dlsym(RTLD_NEXT, "_ZNK14dtNavMeshQuery15findNearestPolyEPKfS1_PK13dtQueryFilterPjPf");
        if (!f) {
            std::fprintf(stderr,
                         "harbor-patrol: Detour's dtNavMeshQuery::findNearestPoly was not found: %s\n",
                         dlerror());
            std::abort();
        }
        return reinterpret_cast<FindNearest>(f);
    }();
    return find;
}

}  // namespace

// Every call of this search comes here (the program's definition is found before the library's):
// the armed memo's answer when it has one, else Detour's, kept when it found what it looked for.
dtStatus dtNavMeshQuery::findNearestPoly(const float* center, const float* halfExtents,
                                         const dtQueryFilter* filter, dtPolyRef* nearestRef,
                                         float* nearestPt) const {
    using hp::Placement;
    hp::PlacementMemo* memo = center && halfExtents && nearestRef ? hp::PlacementMemo::Current() : nullptr;
    hp::PlacementQuestion question{};  // as asked, should the answer be written over it
    if (memo) {
        for (int i = 0; i < 3; ++i) {
            question.center[i] = std::bit_cast<uint32_t>(center[i]);
            question.extents[i] = std::bit_cast<uint32_t>(halfExtents[i]);
        }
        if (const Placement* kept = memo->Find(this, question, filter)) {
            // What the search writes when it succeeds: the polygon, and its point when there is one.
            *nearestRef = kept->ref;
            if (nearestPt && kept->ref) std::memcpy(nearestPt, kept->point, sizeof kept->point);
            return kept->status;
        }
    }
    const dtStatus status = DetourFindNearest()(this, center, halfExtents, filter, nearestRef, nearestPt);
    // Kept only when the answer is whole: a success, with its point unless nothing was found.
    if (memo && dtStatusSucceed(status) && (nearestPt || !*nearestRef)) {
        Placement found{status, *nearestRef, {}};
        if (found.ref) std::memcpy(found.point, nearestPt, sizeof found.point);
        memo->Keep(this, question, filter, found);
    }
    return status;
}
