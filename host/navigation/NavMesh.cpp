// The scripts' navigation-mesh API: queries answered by the current navigation service.
#include "host/navigation/NavigationSystem.h"
#include "platform/Navigation.h"

namespace hp {

bool NavMesh::SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
    // Reset first, so without a service the caller gets a default hit and not an earlier call's
    // result.
    hit = NavMeshHit{};
    auto* n = NavigationSystem::Current();
    return n && n->Sample(source, maxDistance, areaMask, hit);
}

bool NavMesh::CalculatePath(Vec3 source, Vec3 target, int areaMask, NavMeshPath& path) {
    if (auto* n = NavigationSystem::Current()) return n->Path(source, target, areaMask, path);
    // Without a service the path is emptied too, so a reused path object keeps no corners from
    // before.
    path.ClearCorners();
    path.Set(NavMeshPathStatus::PathInvalid);
    return false;
}

bool NavMesh::HasMesh() {
    auto* n = NavigationSystem::Current();
    return n && n->HasMesh();
}

}  // namespace hp
