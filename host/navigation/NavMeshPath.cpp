#include <algorithm>

#include "platform/Navigation.h"

namespace hp {

// Room for the longest path the service returns, so a kept path object never grows again.
NavMeshPath::NavMeshPath() { _corners.reserve(256); }

int NavMeshPath::GetCornersNonAlloc(std::span<Vec3> results) const {
    const size_t n = std::min(results.size(), _corners.size());
    std::copy_n(_corners.begin(), n, results.begin());
    return static_cast<int>(n);
}

float NavMeshPath::Length() const {
    float d = 0;
    for (size_t i = 1; i < _corners.size(); ++i) d += Vec3::Distance(_corners[i - 1], _corners[i]);
    return d;
}

void NavMeshPath::ClearCorners() {
    _corners.clear();
    _status = NavMeshPathStatus::PathInvalid;
}

}  // namespace hp
