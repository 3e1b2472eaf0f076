#include "host/navigation/WallListMemo.h"

#include <DetourLocalBoundary.h>
#include <dlfcn.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hp {
namespace {

thread_local WallListMemo* g_armed = nullptr;  // armed on this thread

}  // namespace

WallListMemo::WallListMemo() = default;
WallListMemo::~WallListMemo() {
    if (g_armed == this) g_armed = nullptr;
}

void WallListMemo::Reset(const dtNavMeshQuery* crowdQuery) {
    _query = crowdQuery;
    if (!_entries) _entries = std::make_unique<Entry[]>(kEntries);
    for (int i = 0; i < kEntries; ++i) _entries[i].used = false;
    _filters.Clear();
    _hits = _misses = 0;
}

WallListMemo::Armed::Armed(WallListMemo& memo) : _before(g_armed) { g_armed = &memo; }
WallListMemo::Armed::~Armed() { g_armed = _before; }

WallListMemo* WallListMemo::Current() { return g_armed; }

bool WallListMemo::Usable(const dtNavMeshQuery* query, const dtQueryFilter* filter) {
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

WallListMemo::Key WallListMemo::KeyOf(dtPolyRef ref, const float* pos, float range,
                                      const dtQueryFilter* filter) {
    return {
        ref,
        {std::bit_cast<uint32_t>(pos[0]), std::bit_cast<uint32_t>(pos[1]), std::bit_cast<uint32_t>(pos[2])},
        std::bit_cast<uint32_t>(range),
        filter};
}

uint32_t WallListMemo::Hash(const Key& k) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(k.ref);
    mix(k.pos[0]);
    mix(k.pos[1]);
    mix(k.pos[2]);
    mix(k.range);
    mix(reinterpret_cast<uintptr_t>(k.filter));
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool WallListMemo::Same(const Key& a, const Key& b) {
    return a.ref == b.ref && a.pos[0] == b.pos[0] && a.pos[1] == b.pos[1] && a.pos[2] == b.pos[2] &&
           a.range == b.range && a.filter == b.filter;
}

const WallListMemo::List* WallListMemo::Find(const dtNavMeshQuery* query, dtPolyRef ref, const float* pos,
                                             float range, const dtQueryFilter* filter) {
    if (!Usable(query, filter)) return nullptr;
    const Key k = KeyOf(ref, pos, range, filter);
    const uint32_t home = Hash(k);
    for (int i = 0; i < kProbes; ++i) {
        const Entry& e = _entries[(home + i) & (kEntries - 1)];
        if (!e.used) break;
        if (Same(e.key, k)) {
            ++_hits;
            return &e.list;
        }
    }
    ++_misses;
    return nullptr;
}

void WallListMemo::Keep(const dtNavMeshQuery* query, dtPolyRef ref, const float* pos, float range,
                        const dtQueryFilter* filter, const List& list) {
    if (!Usable(query, filter)) return;
    const Key k = KeyOf(ref, pos, range, filter);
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
    slot->list = list;
}

}  // namespace hp

namespace {

// Detour's own wall-list making, the definition after the one below in the link order.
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

// The crowd's calls to make a walker's wall list come here (the program's definition is found before the
// library's): the armed memo's answer when it has one, else Detour's, then kept.
void dtLocalBoundary::update(dtPolyRef ref, const float* pos, const float collisionQueryRange,
                             dtNavMeshQuery* navquery, const dtQueryFilter* filter) {
    using List = hp::WallListMemo::List;
    static_assert(MAX_LOCAL_SEGS == 8 && MAX_LOCAL_POLYS == 16 &&
                  sizeof(Segment) == sizeof(List::segments[0]));
    hp::WallListMemo* memo = ref ? hp::WallListMemo::Current() : nullptr;
    if (memo) {
        if (const List* kept = memo->Find(navquery, ref, pos, collisionQueryRange, filter)) {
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
    List made{};
    std::memcpy(made.center, m_center, sizeof m_center);
    made.segmentCount = m_nsegs;
    std::memcpy(made.segments, m_segs, sizeof(Segment) * static_cast<size_t>(m_nsegs));
    made.polyCount = m_npolys;
    std::memcpy(made.polys, m_polys, sizeof(dtPolyRef) * static_cast<size_t>(m_npolys));
    memo->Keep(navquery, ref, pos, collisionQueryRange, filter, made);
}
