#pragma once
// The navigation service: the scene's Detour mesh, found in the cache or built when a scene that
// has agents loads (else on the first query or agent), the queries on it,
// and the crowd that walks the agents after the scripts' per-frame hooks (before the character
// motors step, so a motor can follow its agent's walker in the same frame).

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <memory>
#include <vector>

#include "host/navigation/NavMeshBuilder.h"
#include "host/navigation/NavMeshCache.h"
#include "host/navigation/PlacementMemo.h"
#include "host/navigation/WallListMemo.h"
#include "host/scene/EngineSystem.h"
#include "platform/Navigation.h"

namespace hp {

class NavigationSystem final : public EngineSystem {
public:
    NavigationSystem();
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    // The newest service still alive, or none.
    static NavigationSystem* Current();

    void OnSceneUnloading(Runtime& rt) override;
    void OnSceneLoaded(Runtime& rt) override;
    void AfterUpdate(Runtime& rt) override;
    bool CountsAsAi() const override { return true; }
    int Order() const override { return 5; }  // before the character motors

    // Builds the mesh again from the scene as it is now; agents keep their place.
    void Rebuild(Runtime& rt);
    // What the current scene's mesh is made from (tests and benchmarks read it).
    static NavBuildInput Gather(Runtime& rt, const NavMeshSettings* settings);
    // Builds the mesh if the scene has none yet.
    bool HasMesh() {
        EnsureMesh();
        return _mesh != nullptr;
    }
    void EnsureMesh();
    const NavBuildConfig& Config() const { return _config; }
    // The crowd's wall lists and placings given from memory and worked out, since it was made.
    const WallListMemo& WallLists() const { return _walls; }
    const PlacementMemo& Placements() const { return _placements; }

    // Queries (the NavMesh API forwards here).
    bool Sample(Vec3 source, float maxDistance, int areaMask, NavMeshHit& hit);
    bool Path(Vec3 source, Vec3 target, int areaMask, NavMeshPath& path);

    // Agents join and leave from their enable and disable hooks.
    void Add(NavMeshAgent& a);
    void Remove(NavMeshAgent& a);
    bool SetDestination(NavMeshAgent& a, Vec3 target);
    void ResetPath(NavMeshAgent& a);
    bool Warp(NavMeshAgent& a, Vec3 position);
    bool Pending(const NavMeshAgent& a) const;
    bool HasPath(const NavMeshAgent& a) const;
    NavMeshPathStatus Status(const NavMeshAgent& a) const;
    float Remaining(const NavMeshAgent& a);
    Vec3 Destination(const NavMeshAgent& a) const;
    Vec3 Position(const NavMeshAgent& a) const;
    Vec3 Velocity(const NavMeshAgent& a) const;

private:
    struct Slot {
        Ref<NavMeshAgent> agent;
        uint32_t version = 0;  // object transform version after the service last moved it
        dtCrowdAgentParams params{};
        float before[3] = {};  // walker position before the crowd step
        bool rested = false;   // sat out the last crowd step, its wall list found good then
    };

    // What the scene's geometry colliders are made of, short of their triangles; false when a
    // mesh collider is among them (its triangles are its mesh's).
    static bool LayoutKey(Runtime& rt, const NavMeshSettings* settings, const NavBuildConfig& config,
                          uint64_t& layout);
    // The cache key of the scene's mesh; gathers the geometry into `input` when it must.
    static uint64_t MeshKey(Runtime& rt, const NavMeshSettings* settings, const NavBuildConfig& config,
                            NavBuildInput& input, bool& gathered);
    void Install(NavMeshCache::SharedMesh mesh, const NavBuildConfig& config);
    void MakeCrowd(int capacity);
    void Grow();
    bool Place(Slot& s, Vec3 position);
    void Unplace(Slot& s);
    Slot* SlotOf(const NavMeshAgent& a) const;
    const dtCrowdAgent* CrowdAgent(const NavMeshAgent& a) const;
    dtCrowdAgentParams ParamsOf(const NavMeshAgent& a) const;
    bool Nearest(Vec3 p, const float* halfExtents, dtPolyRef& ref, float* closest,
                 const dtQueryFilter* filter = nullptr) const;
    void FollowWalker(Slot& s, const dtCrowdAgent& ag, float dt);
    void KeepPace(dtCrowdAgent& ag, const float* before, float dt);
    bool Alone(const dtCrowdAgent& ag) const;
    bool KeepsBoundary(dtCrowdAgent& ag, bool checked) const;
    void SetAsideResting();
    void BringBackResting(float dt);

    // The last answers of Nearest: fighters ask for the same points frame after frame (their
    // walkers' places, their goals), and on one mesh the same question has the same answer.
    struct NearestAnswer {
        float p[3], ext[3];
        unsigned short include, exclude;
        bool found;
        dtPolyRef ref;
        float closest[3];
    };
    static constexpr int kNearestKept = 32;
    mutable NearestAnswer _nearest[kNearestKept] = {};
    mutable int _nearestCount = 0, _nearestNext = 0;

    NavMeshCache::SharedMesh _mesh;
    NavBuildConfig _config;
    std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> _query;
    std::unique_ptr<dtCrowd, void (*)(dtCrowd*)> _crowd;
    WallListMemo _walls;        // the crowd's wall lists by what they were made from
    PlacementMemo _placements;  // its placings' nearest polygons by where they were asked
    dtQueryFilter _filter;
    float _extents[3] = {0.8f, 1.8f, 0.8f};
    int _crowdCapacity = 0;
    bool _stale = false;    // the mesh does not belong to this scene yet
    bool _loading = false;  // a scene is being made

    std::vector<std::unique_ptr<Slot>> _slots;  // every enabled agent, placed or not
    std::vector<dtPolyRef> _polys;              // scratch for path searches
    std::vector<float> _straight;               // scratch corners (x, y, z)
    std::vector<unsigned char> _cornerFlags;
    std::vector<dtPolyRef> _cornerPolys;
    std::vector<dtCrowdAgent*> _placed;     // scratch: the walkers in the crowd
    std::vector<dtCrowdAgent*> _resting;    // walkers sitting out the step now
    std::vector<dtCrowdAgent*> _unhurried;  // still walkers not sampling a velocity this step
};

}  // namespace hp
