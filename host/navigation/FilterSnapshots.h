#pragma once
// Query filters as they were when answers were kept under them: the memos of the crowd's questions
// ask here whether a filter is still the one their answers were found with.

#include <DetourNavMeshQuery.h>

namespace hp {

class FilterSnapshots {
public:
    enum class Seen {
        Same,    // as it was (or newly taken)
        Edited,  // changed since: what was kept under it is stale (it is taken anew)
        Unknown  // no room to keep it: keep nothing under it
    };
    Seen Check(const dtQueryFilter* filter);
    void Clear() { _count = 0; }

private:
    struct Snapshot {
        const dtQueryFilter* filter = nullptr;
        unsigned short include = 0, exclude = 0;
        float costs[DT_MAX_AREAS] = {};
    };
    static constexpr int kKept = 4;
    Snapshot _kept[kKept];
    int _count = 0;
};

}  // namespace hp
