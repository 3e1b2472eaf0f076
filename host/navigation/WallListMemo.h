#pragma once
// The crowd's wall lists, kept by what they are made from. Detour makes a walker's list of nearby
// walls (its local boundary) anew whenever the walker is placed again or gets a new path, inside
// the crowd's step, by a search of the mesh around it. A fighter pulled back to where it stood and
// sent on again asks for the same list from the same polygon and point, over and over; on a mesh
// that never changes under its crowd, the same question has the same answer. While a memo is
// armed (around the service's own crowd step), the crowd's wall-list making looks there first and
// copies the kept answer; it makes and keeps the list otherwise. Unarmed, Detour works as ever.

#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <memory>

#include "host/navigation/FilterSnapshots.h"

namespace hp {

class WallListMemo {
public:
    // What one making of a wall list leaves in the walker's boundary (Detour's own layout).
    struct List {
        float center[3];
        int segmentCount;
        float segments[8][7];  // each: start, end, distance kept for pruning
        int polyCount;
        dtPolyRef polys[16];
    };

    WallListMemo();
    ~WallListMemo();
    WallListMemo(const WallListMemo&) = delete;
    WallListMemo& operator=(const WallListMemo&) = delete;

    // Forgets every list and takes the query of a new crowd (none: nothing is kept).
    void Reset(const dtNavMeshQuery* crowdQuery);

    // Arms the memo for the crowd step in its scope.
    class Armed {
    public:
        explicit Armed(WallListMemo& memo);
        ~Armed();
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

    private:
        WallListMemo* _before;
    };

    // Lists given from the memo and lists made, since the last Reset.
    uint64_t Hits() const { return _hits; }
    uint64_t Misses() const { return _misses; }

    // The armed memo, if any (the crowd's wall-list making asks).
    static WallListMemo* Current();
    // The kept list of this question, or none.
    const List* Find(const dtNavMeshQuery* query, dtPolyRef ref, const float* pos, float range,
                     const dtQueryFilter* filter);
    // Keeps the list made for this question (after a Find that found none).
    void Keep(const dtNavMeshQuery* query, dtPolyRef ref, const float* pos, float range,
              const dtQueryFilter* filter, const List& list);

private:
    struct Key {
        dtPolyRef ref;
        uint32_t pos[3], range;
        const dtQueryFilter* filter;
    };
    struct Entry {
        bool used = false;
        Key key{};
        List list{};
    };
    static constexpr int kEntries = 256;  // a power of two
    static constexpr int kProbes = 8;

    bool Usable(const dtNavMeshQuery* query, const dtQueryFilter* filter);
    static Key KeyOf(dtPolyRef ref, const float* pos, float range, const dtQueryFilter* filter);
    static uint32_t Hash(const Key& k);
    static bool Same(const Key& a, const Key& b);

    const dtNavMeshQuery* _query = nullptr;
    std::unique_ptr<Entry[]> _entries;
    FilterSnapshots _filters;
    uint64_t _hits = 0, _misses = 0;
};

}  // namespace hp
