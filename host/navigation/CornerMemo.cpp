#include "host/navigation/CornerMemo.h"

#include <dlfcn.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Detour's own search, the definition after the one below in the lookup order.
using FindStraight = dtStatus (*)(const dtNavMeshQuery*, const float*, const float*, const dtPolyRef*, int,
                                  float*, unsigned char*, dtPolyRef*, int*, int, int);

FindStraight DetourFindStraight() {
    static const FindStraight find = [] {
        void* f = dlsym(RTLD_NEXT, "_ZNK14dtNavMeshQuery16findStraightPathEPKfS1_PKjiPfPhPjPiii");
        if (!f) {
            std::fprintf(stderr,
                         "harbor-patrol: Detour's dtNavMeshQuery::findStraightPath was not found: %s\n",
                         dlerror());
            std::abort();
        }
        return reinterpret_cast<FindStraight>(f);
    }();
    return find;
}

}  // namespace

// Every call of this search comes here (the program's definition is found before the library's):
// the armed memo's corners when it has them, else Detour's, kept when the search succeeded.
dtStatus dtNavMeshQuery::findStraightPath(const float* startPos, const float* endPos, const dtPolyRef* path,
                                          const int pathSize, float* straightPath,
                                          unsigned char* straightPathFlags, dtPolyRef* straightPathRefs,
                                          int* straightPathCount, const int maxStraightPath,
                                          const int options) const {
    using hp::CornerQuestion;
    using hp::Corners;
    // Only the whole form: every output asked for, a corridor and an answer that fit an entry.
    hp::CornerMemo* memo = startPos && endPos && path && straightPath && straightPathFlags &&
                                   straightPathRefs && straightPathCount && pathSize > 0 &&
                                   pathSize <= CornerQuestion::kMaxPath && maxStraightPath > 0 &&
                                   maxStraightPath <= CornerQuestion::kMaxCorners
                               ? hp::CornerMemo::Current()
                               : nullptr;
    CornerQuestion question{};  // as asked, should the answer be written over it
    if (memo) {
        for (int i = 0; i < 3; ++i) {
            question.start[i] = std::bit_cast<uint32_t>(startPos[i]);
            question.end[i] = std::bit_cast<uint32_t>(endPos[i]);
        }
        question.pathSize = pathSize;
        question.maxCorners = maxStraightPath;
        question.options = options;
        std::memcpy(question.path, path, sizeof(dtPolyRef) * static_cast<size_t>(pathSize));
        if (const Corners* kept = memo->Find(this, question, nullptr)) {
            // What the search writes: the count, and the corners below it.
            const auto n = static_cast<size_t>(kept->count);
            *straightPathCount = kept->count;
            std::memcpy(straightPath, kept->points, sizeof(float) * 3 * n);
            std::memcpy(straightPathFlags, kept->flags, n);
            std::memcpy(straightPathRefs, kept->refs, sizeof(dtPolyRef) * n);
            return kept->status;
        }
    }
    const dtStatus status =
        DetourFindStraight()(this, startPos, endPos, path, pathSize, straightPath, straightPathFlags,
                             straightPathRefs, straightPathCount, maxStraightPath, options);
    if (memo && dtStatusSucceed(status) && *straightPathCount >= 0 && *straightPathCount <= maxStraightPath) {
        Corners found{};
        found.status = status;
        found.count = *straightPathCount;
        const auto n = static_cast<size_t>(found.count);
        std::memcpy(found.points, straightPath, sizeof(float) * 3 * n);
        std::memcpy(found.flags, straightPathFlags, n);
        std::memcpy(found.refs, straightPathRefs, sizeof(dtPolyRef) * n);
        memo->Keep(this, question, nullptr, found);
    }
    return status;
}
