// The agent forwards to the navigation service, which keeps its walker in the crowd.
#include "host/navigation/NavigationSystem.h"
#include "platform/Navigation.h"

namespace hp {

bool NavMeshAgent::SetDestination(Vec3 target) {
    auto* n = NavigationSystem::Current();
    return n && n->SetDestination(*this, target);
}

// Without a service the agent's own position is given, as if it were already where it is going.
Vec3 NavMeshAgent::Destination() const {
    auto* n = NavigationSystem::Current();
    return n ? n->Destination(*this) : NextPosition();
}

bool NavMeshAgent::PathPending() const {
    auto* n = NavigationSystem::Current();
    return n && n->Pending(*this);
}

bool NavMeshAgent::HasPath() const {
    auto* n = NavigationSystem::Current();
    return n && n->HasPath(*this);
}

NavMeshPathStatus NavMeshAgent::PathStatus() const {
    auto* n = NavigationSystem::Current();
    return n ? n->Status(*this) : NavMeshPathStatus::PathInvalid;
}

// Zero without a service reads the same as having arrived; HasPath and PathStatus tell the two
// apart.
float NavMeshAgent::RemainingDistance() const {
    auto* n = NavigationSystem::Current();
    return n ? n->Remaining(*this) : 0.0f;
}

void NavMeshAgent::ResetPath() {
    if (auto* n = NavigationSystem::Current()) n->ResetPath(*this);
}

bool NavMeshAgent::Warp(Vec3 position) {
    auto* n = NavigationSystem::Current();
    return n && n->Warp(*this, position);
}

// Starts from the point on the ground that NextPosition gives, not from the object's own position,
// which stands baseOffset higher.
bool NavMeshAgent::CalculatePath(Vec3 target, NavMeshPath& path) const {
    return NavMesh::CalculatePath(NextPosition(), target, NavMesh::AllAreas, path);
}

// Without a service the object's position is lowered by baseOffset: an object at height 1.0 with
// an offset of 0.1 gives 0.9. With no object either, the origin is returned.
Vec3 NavMeshAgent::NextPosition() const {
    if (auto* n = NavigationSystem::Current()) return n->Position(*this);
    return Object() ? Object()->Position() - Vec3::Up() * baseOffset : Vec3{};
}

Vec3 NavMeshAgent::Velocity() const {
    auto* n = NavigationSystem::Current();
    return n ? n->Velocity(*this) : Vec3{};
}

// The index alone is not enough: OnDisable leaves it untouched when there is no service to remove
// the agent from.
bool NavMeshAgent::IsOnNavMesh() const { return _crowdIndex >= 0 && NavigationSystem::Current(); }

void NavMeshAgent::OnEnable() {
    if (auto* n = NavigationSystem::Current()) n->Add(*this);
}

void NavMeshAgent::OnDisable() {
    if (auto* n = NavigationSystem::Current()) n->Remove(*this);
}

// An agent disabled earlier and destroyed later reaches Remove twice, so the service has to accept
// an agent it has already let go.
void NavMeshAgent::OnDestroy() {
    if (auto* n = NavigationSystem::Current()) n->Remove(*this);
}

HP_REGISTER(NavMeshAgent, "NavMeshAgent") {
    t.Field("speed", &NavMeshAgent::speed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("radius", &NavMeshAgent::radius)
        .Field("height", &NavMeshAgent::height)
        .Field("baseOffset", &NavMeshAgent::baseOffset)
        .Field("autoBraking", &NavMeshAgent::autoBraking)
        .Field("autoRepath", &NavMeshAgent::autoRepath)
        .Field("updatePosition", &NavMeshAgent::updatePosition)
        .Field("updateRotation", &NavMeshAgent::updateRotation)
        .Field("updateUpAxis", &NavMeshAgent::updateUpAxis);
}

}  // namespace hp
