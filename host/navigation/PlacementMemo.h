#pragma once
// The crowd's placings, kept by where they were asked. Placing a walker (Detour's addAgent) looks
// for the mesh polygon nearest the place; the fighters' walker, placed again where it stood over
// and over, asks the same question each time, and on a mesh that never changes under its crowd the
// same question has the same answer. While a memo is armed (around the service's own calls into
// the crowd), the nearest-polygon search looks there first and hands the kept answer over as the
// search would; it searches and keeps the answer otherwise. Unarmed, Detour works as ever.

#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <memory>

#include "host/navigation/FilterSnapshots.h"

namespace hp {

class PlacementMemo {
public:
    struct Answer {
        dtStatus status;
        dtPolyRef ref;
        float point[3];  // the nearest point, when a polygon was found
    };

    PlacementMemo();
    ~PlacementMemo();
    PlacementMemo(const PlacementMemo&) = delete;
    PlacementMemo& operator=(const PlacementMemo&) = delete;

    // Forgets every answer and takes the query of a new crowd (none: nothing is kept).
    void Reset(const dtNavMeshQuery* crowdQuery);

    // Arms the memo for the calls into the crowd in its scope.
    class Armed {
    public:
        explicit Armed(PlacementMemo& memo);
        ~Armed();
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

    private:
        PlacementMemo* _before;
    };

    // Answers given from the memo and searched for, since the last Reset.
    uint64_t Hits() const { return _hits; }
    uint64_t Misses() const { return _misses; }

    static PlacementMemo* Current();
    const Answer* Find(const dtNavMeshQuery* query, const float* center, const float* halfExtents,
                       const dtQueryFilter* filter);
    void Keep(const dtNavMeshQuery* query, const float* center, const float* halfExtents,
              const dtQueryFilter* filter, const Answer& answer);

private:
    struct Key {
        uint32_t center[3], extents[3];
        const dtQueryFilter* filter;
    };
    struct Entry {
        bool used = false;
        Key key{};
        Answer answer{};
    };
    static constexpr int kEntries = 256;  // a power of two
    static constexpr int kProbes = 8;

    bool Usable(const dtNavMeshQuery* query, const dtQueryFilter* filter);
    static Key KeyOf(const float* center, const float* halfExtents, const dtQueryFilter* filter);
    static uint32_t Hash(const Key& k);
    static bool Same(const Key& a, const Key& b);

    const dtNavMeshQuery* _query = nullptr;
    std::unique_ptr<Entry[]> _entries;
    FilterSnapshots _filters;
    uint64_t _hits = 0, _misses = 0;
};

}  // namespace hp
