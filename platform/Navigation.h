#pragma once
// Path finding as the scripts see it: the scene's navigation mesh, paths over it, and agents
// that walk those paths.
//
// The mesh is built when a scene loads, from the scene's static walkable geometry: every enabled,
// solid (non-trigger) collider on an active object that moves with no rigid body, is on one of the
// layers the scene's NavMeshSettings names, and does not belong to a character (an object, or an
// object below one, carrying a NavMeshAgent or a CharacterMotor). Surfaces no steeper than the
// agents' slope with the agents' height free above them are walkable; the walkable area keeps the
// agents' radius away from walls and edges; steps up to the agents' climb join.
//
// Points count as on the mesh when the mesh lies within twice the agent radius sideways and the
// agent height up or down of them; a path's ends and an agent's destination are mapped that way.
// The mesh has one area, "Walkable" (area 0); area masks select it with bit 0.

#include <limits>
#include <span>
#include <vector>

#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

// The build settings of the scene's navigation mesh: put one on any object of the scene (the
// first found counts); a scene without one uses these defaults.
class NavMeshSettings final : public Component {
public:
    // Lengths in metres (world units), as everywhere in the scene; a value out of range is taken
    // as the nearest one in range.
    float agentRadius = 0.4f;    // metres kept clear of walls and edges, 0 or more
    float agentHeight = 1.8f;    // metres of headroom a walkable surface needs, 0.1 or more
    float agentClimb = 0.4f;     // metres: the highest step walked up or down, 0 or more
    float agentSlope = 45.0f;    // degrees: the steepest walkable slope, 0 to 89
    float cellSize = 0.2f;       // metres: horizontal resolution of the build, 0.01 or more
    float cellHeight = 0.1f;     // metres: vertical resolution of the build, 0.01 or more
    int tileSize = 64;           // cells along a side of a mesh tile, 16 to 1024 (doubled for huge scenes)
    float minRegionArea = 2.0f;  // square metres: walkable patches smaller than this are dropped
    LayerMask layers = LayerMask(Physics::AllLayers);  // layers whose colliders are geometry
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

template <>
struct EnumNames<NavMeshPathStatus> {
    static std::vector<std::string_view> names() { return {"PathComplete", "PathPartial", "PathInvalid"}; }
};

// The nearest point found on the mesh.
struct NavMeshHit {
    Vec3 position;
    float distance = std::numeric_limits<float>::infinity();  // metres from the point asked about
    int mask = 0;                                             // the area's bit
    bool hit = false;
};

// A path over the mesh: its status and its corners, start to end. Complete paths end at the
// mapped goal; partial ones at the reachable point nearest to it; invalid ones have no corners.
// The corner list keeps its room, so reusing a path object does not allocate.
class NavMeshPath {
public:
    NavMeshPath();

    NavMeshPathStatus Status() const { return _status; }
    const std::vector<Vec3>& Corners() const { return _corners; }
    int CornerCount() const { return static_cast<int>(_corners.size()); }
    // Copies the first corners into the caller's buffer; returns how many (at most its size).
    int GetCornersNonAlloc(std::span<Vec3> results) const;
    // The sum of the segment lengths (0 with fewer than two corners).
    float Length() const;
    void ClearCorners();

    // For the navigation service.
    void Set(NavMeshPathStatus status) { _status = status; }
    std::vector<Vec3>& EditCorners() { return _corners; }

private:
    NavMeshPathStatus _status = NavMeshPathStatus::PathInvalid;
    std::vector<Vec3> _corners;
};

struct NavMesh {
    static constexpr int AllAreas = -1;
    static constexpr int WalkableArea = 0;

    // The point of the mesh nearest to `source`, if one lies within `maxDistance` of it.
    static bool SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask = AllAreas);
    // A path from `source` to `target`; false (and an invalid path) when either end is off the
    // mesh. A goal that cannot be reached gives a partial path, which returns true.
    static bool CalculatePath(Vec3 source, Vec3 target, int areaMask, NavMeshPath& path);
    // Whether the current scene has a mesh with anything walkable on it.
    static bool HasMesh();
};

// A walker on the mesh, simulated by the crowd of the navigation service after the scripts'
// per-frame hooks. With updatePosition the object follows the walker; without it the walker runs
// on its own (NextPosition) and the object stays wherever its owner puts it. With updateRotation
// the object turns towards its velocity at angularSpeed, about the world's up axis when
// updateUpAxis is set, else about its own. Enabling puts the walker at the object's position;
// disabling drops its path.
class NavMeshAgent final : public Component {
public:
    float speed = 3.5f;           // top speed, metres per second
    float acceleration = 8.0f;    // metres per second²
    float angularSpeed = 120.0f;  // degrees per second
    float radius = 0.4f;          // metres: the walker's size to others in the crowd
    float height = 1.8f;          // metres: the walker's height to others in the crowd
    float baseOffset = 0.0f;      // metres: the object's height above the walker's feet
    bool autoBraking = true;      // slow down over the last stretch instead of arriving at full speed
    bool autoRepath = true;       // plan a partial path again as the walker nears its end
    bool updatePosition = true;
    bool updateRotation = true;
    bool updateUpAxis = true;

    // Sends the walker towards `target` (mapped onto the mesh). The path is planned by the next
    // crowd step: until then PathPending is true. False when the walker or the target is off the mesh.
    bool SetDestination(Vec3 target);
    // The mapped target, or the walker's position without one.
    Vec3 Destination() const;
    bool PathPending() const;
    bool HasPath() const;
    NavMeshPathStatus PathStatus() const;
    // Along the path from the walker to its end: 0 without a path, infinite while it is unknown.
    float RemainingDistance() const;
    // Clears the path and stops the walker: nothing pending, remaining distance 0.
    void ResetPath();
    // Puts the walker at `position` (mapped onto the mesh), without a path; moves the object too
    // when it follows the walker. False when the point is off the mesh.
    bool Warp(Vec3 position);
    // A path from the walker's position to `target`, as NavMesh::CalculatePath.
    bool CalculatePath(Vec3 target, NavMeshPath& path) const;

    // The walker's position: the object's next position when it follows the walker.
    Vec3 NextPosition() const;
    Vec3 Velocity() const;
    bool IsOnNavMesh() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The navigation service's slot for this walker, or −1.
    int CrowdIndex() const { return _crowdIndex; }

private:
    friend class HostAccess;
    int _crowdIndex = -1;
};

}  // namespace hp
