#include "host/navigation/PlacementMemo.h"

#include <dlfcn.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hp {
namespace {

thread_local PlacementMemo* g_armed = nullptr;  // armed on this thread

}  // namespace

PlacementMemo::PlacementMemo() = default;
PlacementMemo::~PlacementMemo() {
    if (g_armed == this) g_armed = nullptr;
}

void PlacementMemo::Reset(const dtNavMeshQuery* crowdQuery) {
    _query = crowdQuery;
    if (!_entries) _entries = std::make_unique<Entry[]>(kEntries);
    for (int i = 0; i < kEntries; ++i) _entries[i].used = false;
    _filters.Clear();
    _hits = _misses = 0;
}

PlacementMemo::Armed::Armed(PlacementMemo& memo) : _before(g_armed) { g_armed = &memo; }
PlacementMemo::Armed::~Armed() { g_armed = _before; }

PlacementMemo* PlacementMemo::Current() { return g_armed; }

bool PlacementMemo::Usable(const dtNavMeshQuery* query, const dtQueryFilter* filter) {
    // Only the crowd's own query (its mesh is never changed under it) and filters as they were.
    if (!_query || query != _query || !filter || !_entries) return false;
    switch (_filters.Check(filter)) {
        case FilterSnapshots::Seen::Same:
            return true;
        case FilterSnapshots::Seen::Edited:
            for (int e = 0; e < kEntries; ++e)
                if (_entries[e].key.filter == filter) _entries[e].used = false;
            return true;
        case FilterSnapshots::Seen::Unknown:
            break;
    }
    return false;
}

PlacementMemo::Key PlacementMemo::KeyOf(const float* center, const float* halfExtents,
                                        const dtQueryFilter* filter) {
    Key k{};
    for (int i = 0; i < 3; ++i) {
        k.center[i] = std::bit_cast<uint32_t>(center[i]);
        k.extents[i] = std::bit_cast<uint32_t>(halfExtents[i]);
    }
    k.filter = filter;
    return k;
}

uint32_t PlacementMemo::Hash(const Key& k) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int i = 0; i < 3; ++i) {
        mix(k.center[i]);
        mix(k.extents[i]);
    }
    mix(reinterpret_cast<uintptr_t>(k.filter));
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool PlacementMemo::Same(const Key& a, const Key& b) {
    return std::memcmp(a.center, b.center, sizeof a.center) == 0 &&
           std::memcmp(a.extents, b.extents, sizeof a.extents) == 0 && a.filter == b.filter;
}

const PlacementMemo::Answer* PlacementMemo::Find(const dtNavMeshQuery* query, const float* center,
                                                 const float* halfExtents, const dtQueryFilter* filter) {
    if (!Usable(query, filter)) return nullptr;
    const Key k = KeyOf(center, halfExtents, filter);
    const uint32_t home = Hash(k);
    for (int i = 0; i < kProbes; ++i) {
        const Entry& e = _entries[(home + i) & (kEntries - 1)];
        if (!e.used) break;
        if (Same(e.key, k)) {
            ++_hits;
            return &e.answer;
        }
    }
    ++_misses;
    return nullptr;
}

void PlacementMemo::Keep(const dtNavMeshQuery* query, const float* center, const float* halfExtents,
                         const dtQueryFilter* filter, const Answer& answer) {
    if (!Usable(query, filter)) return;
    const Key k = KeyOf(center, halfExtents, filter);
    const uint32_t home = Hash(k);
    Entry* slot = &_entries[home & (kEntries - 1)];  // all probes taken: the first one goes
    for (int i = 0; i < kProbes; ++i) {
        Entry& e = _entries[(home + i) & (kEntries - 1)];
        if (!e.used || Same(e.key, k)) {
            slot = &e;
            break;
        }
    }
    slot->used = true;
    slot->key = k;
    slot->answer = answer;
}

}  // namespace hp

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
    using Answer = hp::PlacementMemo::Answer;
    hp::PlacementMemo* memo = center && halfExtents && nearestRef ? hp::PlacementMemo::Current() : nullptr;
    float c[3] = {}, e[3] = {};  // the question as asked, should the answer be written over it
    if (memo) {
        std::memcpy(c, center, sizeof c);
        std::memcpy(e, halfExtents, sizeof e);
        if (const Answer* kept = memo->Find(this, c, e, filter)) {
            // What the search writes when it succeeds: the polygon, and its point when there is one.
            *nearestRef = kept->ref;
            if (nearestPt && kept->ref) std::memcpy(nearestPt, kept->point, sizeof kept->point);
            return kept->status;
        }
    }
    const dtStatus status = DetourFindNearest()(this, center, halfExtents, filter, nearestRef, nearestPt);
    // Kept only when the answer is whole: a success, with its point unless nothing was found.
    if (memo && dtStatusSucceed(status) && (nearestPt || !*nearestRef)) {
        Answer found{status, *nearestRef, {}};
        if (found.ref) std::memcpy(found.point, nearestPt, sizeof found.point);
        memo->Keep(this, c, e, filter, found);
    }
    return status;
}
