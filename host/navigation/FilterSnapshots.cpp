/*
 * Holds copies of up to four filters' flags and area costs, found by the filter's address, and
 * tells on each check whether a filter still has those values. An edit is reported once, because
 * the new values replace the copy at that moment.
 */
#include "host/navigation/FilterSnapshots.h"

#include <bit>
#include <cstdint>

namespace hp {

FilterSnapshots::Seen FilterSnapshots::Check(const dtQueryFilter* filter) {
    auto take = [&](Snapshot& s) {
        s.filter = filter;
        s.include = filter->getIncludeFlags();
        s.exclude = filter->getExcludeFlags();
        for (int i = 0; i < DT_MAX_AREAS; ++i) s.costs[i] = filter->getAreaCost(i);
    };
    for (int k = 0; k < _count; ++k) {
        Snapshot& s = _kept[k];
        if (s.filter != filter) continue;
        bool same = s.include == filter->getIncludeFlags() && s.exclude == filter->getExcludeFlags();
        // Costs are compared by their bits, so a NaN matches itself.
        for (int i = 0; same && i < DT_MAX_AREAS; ++i)
            same = std::bit_cast<uint32_t>(s.costs[i]) == std::bit_cast<uint32_t>(filter->getAreaCost(i));
        if (same) return Seen::Same;
        take(s);
        return Seen::Edited;
    }
    if (_count == kKept) return Seen::Unknown;
    take(_kept[_count++]);
    return Seen::Same;
}

}  // namespace hp
