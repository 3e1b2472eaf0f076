/*
 * Holds one Detour mesh for the scene, answers point and path queries on it and walks agents over
 * it with a Detour crowd. EnsureMesh leads to Rebuild, which takes the mesh from the cache or
 * builds it from the colliders, then installs it with a new query and crowd. An added agent keeps
 * a slot; its crowd index is -1 while it is off the mesh. AfterUpdate carries the owners' changes
 * into the crowd, steps it and writes the results back. Polygon references and indices hold only
 * for the mesh and crowd they came from.
 */
#include "host/navigation/NavigationSystem.h"

#include <DetourCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/HostAccess.h"
#include "host/device/CacheFile.h"
#include "host/navigation/NavMeshCache.h"
#include "host/physics/ShapeFrame.h"
#include "host/scene/Runtime.h"
#include "platform/CharacterMotor.h"

namespace hp {
namespace {

// A route of more polygons than this is cut off at its far end; Path then sees that the last
// polygon is not the goal's and reports a partial path.
constexpr int kMaxPathPolys = 2048;
constexpr int kMaxCorners = 256;
// Size of the search's node pool. A search that uses it up ends with the best route found so far,
// which Path hands on as partial.
constexpr int kQueryNodes = 4096;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

Vec3 FromDt(const float* p) { return {p[0], p[1], p[2]}; }

// Detour objects come from Detour's own allocator, so the smart pointers must hand them back
// through these functions and not through delete.
void FreeQuery(dtNavMeshQuery* q) { dtFreeNavMeshQuery(q); }
void FreeCrowd(dtCrowd* c) { dtFreeCrowd(c); }

// Detour's polygon flags have 16 bits, so the higher bits of the mask are dropped: -1 becomes
// 0xffff, while 0x10000 becomes 0 and lets no polygon through.
dtQueryFilter FilterFor(int areaMask) {
    dtQueryFilter f;
    f.setIncludeFlags(static_cast<unsigned short>(static_cast<unsigned>(areaMask) & 0xffffu));
    return f;
}

// The same three floats to the bit (not ==: that would take -0 for 0).
bool SameBits(const float* a, const float* b) {
    for (int i = 0; i < 3; ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
    return true;
}

// Takes -0 for 0, unlike SameBits: a speed of -0 is still no speed.
bool IsZero(const float* v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// No goal and no speed: the crowd does not steer it, and its velocity sampling can only answer 0.
bool Still(const dtCrowdAgent& ag) {
    return ag.state == DT_CROWDAGENT_STATE_WALKING && ag.targetState == DT_CROWDAGENT_TARGET_NONE &&
           ag.desiredSpeed == 0 && IsZero(ag.vel) && IsZero(ag.dvel);
}

bool AtRest(const dtCrowdAgent& ag) {
    // Still, standing where its last step left it, with no neighbour: on its own, a step moves
    // it nowhere and changes nothing of it.
    if (!Still(ag) || ag.nneis != 0 || ag.partial || !IsZero(ag.nvel) || !IsZero(ag.disp)) return false;
    // The corridor must be a single polygon whose start and goal are the walker's position to the
    // bit; a small difference would let the step shift the walker.
    const dtPathCorridor& c = ag.corridor;
    return c.getPathCount() == 1 && SameBits(c.getPos(), ag.npos) && SameBits(c.getTarget(), ag.npos);
}

// The three states between asking for a goal and having a route to it. A failed request is not
// among them, so waiting on this ends in either case.
bool Pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

// The scratch buffers get their full size here, so queries need not allocate. Sample, Path and
// Remaining share them, and what one leaves there is overwritten by the next. A corner takes three
// floats: 256 corners need 768.
NavigationSystem::NavigationSystem() : _query(nullptr, FreeQuery), _crowd(nullptr, FreeCrowd) {
    _polys.resize(kMaxPathPolys);
    _straight.resize(size_t{kMaxCorners} * 3);
    _cornerFlags.resize(kMaxCorners);
    _cornerPolys.resize(kMaxCorners);
}

// An agent may outlive the system, so its index is cleared here; otherwise it would go on pointing
// into a crowd that is gone.
NavigationSystem::~NavigationSystem() {
    for (auto& s : _slots)
        if (auto* a = s->agent.Get()) HostAccess::SetCrowdIndex(*a, -1);
}

NavigationSystem* NavigationSystem::Current() { return Runtime::CurrentSystem<NavigationSystem>(); }

// ---------------------------------------------------------------- building

namespace {

// Calls `fn` with every collider whose triangles are navigation geometry, in scene order.
template <class Fn>
void ForEachGeometryCollider(Runtime& rt, const NavMeshSettings* settings, Fn&& fn) {
    // Without a settings component, colliders of all layers count.
    const LayerMask layers = settings ? settings->layers : LayerMask(Physics::AllLayers);
    std::vector<Collider*> cs;
    rt.ForEachObject([&](SceneObject& o) {
        if (!o.ActiveInHierarchy() || !layers.Contains(o.Layer())) return;
        cs.clear();
        o.GetComponents(cs);
        if (cs.empty()) return;
        // Characters walk the mesh; their own bodies are no part of it.
        if (o.GetComponentInParent<NavMeshAgent>() || o.GetComponentInParent<CharacterMotor>()) return;
        // Triggers block nothing, and a collider on a rigidbody can move away while the mesh stays
        // as built, so neither adds triangles.
        for (Collider* c : cs)
            if (c->IsActiveAndEnabled() && !c->IsTrigger() && !c->AttachedRigidbody()) fn(*c);
    });
}

}  // namespace

// Walks the same colliders in the same order as LayoutKey. The two must agree on which colliders
// count, or a remembered layout would lead to the mesh of other geometry.
NavBuildInput NavigationSystem::Gather(Runtime& rt, const NavMeshSettings* settings) {
    NavBuildInput in;
    std::vector<Vec3> verts;
    std::vector<int> tris;
    ForEachGeometryCollider(rt, settings, [&](const Collider& c) {
        verts.clear();
        tris.clear();
        c.GetTriangles(verts, tris);
        in.Add(verts, tris);
    });
    return in;
}

// Hashes the build settings and the frames of the colliders without making triangles. Returns
// false when a collider is of another shape than box, sphere or capsule; `layout` then covers just
// part of the scene and must not be used.
bool NavigationSystem::LayoutKey(Runtime& rt, const NavMeshSettings* settings, const NavBuildConfig& config,
                                 uint64_t& layout) {
    CacheHasher h;
    // The settings go in first, so the same colliders under another agent radius give another
    // layout.
    h.Value(config);
    bool plain = true;
    ForEachGeometryCollider(rt, settings, [&](const Collider& c) {
        // Only the shapes whose triangles follow from their frame alone.
        const ColliderShape kind = c.Shape();
        if (kind != ColliderShape::Box && kind != ColliderShape::Sphere && kind != ColliderShape::Capsule)
            plain = false;
        if (!plain) return;
        // Everything the collider's triangles are made from.
        const ShapeFrame f = ShapeFrame::Of(c);
        h.Value(f.kind);
        h.Value(f.pos);
        h.Value(f.rot);
        h.Value(f.half);
        h.Value(f.radius);
        h.Value(f.segHalf);
        h.Value(f.axis);
        h.Value(f.scale);
    });
    layout = h.Result();
    return plain;
}

// On a known layout it returns early with `input` empty and `gathered` still false. A caller that
// then has to build must gather the triangles itself.
uint64_t NavigationSystem::MeshKey(Runtime& rt, const NavMeshSettings* settings, const NavBuildConfig& config,
                                   NavBuildInput& input, bool& gathered) {
    // A collider's triangles follow from its shape and place alone (a mesh collider's from its
    // mesh too, so a layout with one is not kept): a layout met before has the key it had, and
    // its triangles need not be made and hashed again.
    uint64_t layout = 0, key = 0;
    const bool keep = LayoutKey(rt, settings, config, layout);
    if (keep && NavMeshCache::KeyOfLayout(layout, key)) return key;
    input = Gather(rt, settings);
    gathered = true;
    key = NavMeshCache::Key(input, config);
    if (keep) NavMeshCache::RememberLayout(layout, key);
    return key;
}

void NavigationSystem::OnSceneUnloading(Runtime&) {
    // While the next scene's objects are made its geometry is not whole: nothing builds then.
    _loading = true;
    // Takes the walkers out while their crowd still exists, then drops the mesh. Until the next
    // mesh is installed, queries find no `_query` and fail, and agents have no index.
    for (auto& s : _slots) Unplace(*s);
    Install(nullptr, NavBuildConfig::From(nullptr));
}

void NavigationSystem::OnSceneLoaded(Runtime& rt) {
    _loading = false;
    // A scene that walks builds (or finds) its mesh now; one that never asks builds nothing.
    _stale = true;
    if (!_slots.empty()) EnsureMesh();
}

// Called by the queries and by Add, so the mesh is made at first need. It does nothing while a
// scene loads or when the mesh is current, which keeps repeated calls cheap.
void NavigationSystem::EnsureMesh() {
    if (!_stale || _loading) return;
    if (Runtime* rt = Runtime::Current()) Rebuild(*rt);
}

void NavigationSystem::Rebuild(Runtime& rt) {
    // Cleared whatever the build gives: a scene with nothing walkable ends without a mesh and is
    // not built again at the next query.
    _stale = false;
    const NavMeshSettings* settings = nullptr;
    rt.ForEachObject([&](SceneObject& o) {
        if (settings || !o.ActiveInHierarchy()) return;
        // The first active, enabled settings component in scene order wins and later ones are
        // ignored. With none, the configuration is made from a null pointer.
        if (auto* s = o.GetComponent<NavMeshSettings>(); s && s->IsActiveAndEnabled()) settings = s;
    });
    NavBuildConfig config = NavBuildConfig::From(settings);
    // The indices belong to the crowd that Install is about to free, so they are given up first.
    for (auto& s : _slots) Unplace(*s);
    NavBuildInput input;
    bool gathered = false;
    const uint64_t key = MeshKey(rt, settings, config, input, gathered);
    Install(NavMeshCache::Get(key,
                              [&] {
                                  // Reached when the mesh is in neither memory nor file. If the
                                  // layout was known but its mesh file is gone, MeshKey gathered
                                  // nothing and the triangles are made here; building from the
                                  // empty input would store an empty mesh under a good key.
                                  if (!gathered) input = Gather(rt, settings);
                                  return NavMeshBuilder::Build(input, config, 0, [&rt](int done, int total) {
                                      rt.ReportLoadStep(static_cast<float>(done) / static_cast<float>(total));
                                  });
                              }),
            config);
    // A slot with no mesh near its object stays off the mesh with index -1; AfterUpdate tries it
    // again once the object moves.
    for (auto& s : _slots)
        if (auto* a = s->agent.Get()) Place(*s, a->Object()->Position());
}

// Replaces mesh, query and crowd together. The order matters: the memos let go of the crowd's
// query first, then crowd and query go, and only then the mesh they point into.
void NavigationSystem::Install(NavMeshCache::SharedMesh mesh, const NavBuildConfig& config) {
    _walls.Reset(nullptr);
    _placements.Reset(nullptr);
    _crowd.reset();
    _query.reset();
    // The kept answers hold polygon references of the old mesh, which could name other polygons in
    // the new one.
    _nearestCount = _nearestNext = 0;
    _mesh = std::move(mesh);
    _config = config;
    // How far a point may lie from the mesh and still be taken onto it. A radius of 0.5 gives 1.0
    // to each side; a radius of 0.05 would give 0.1 and is raised to 0.2.
    _extents[0] = _extents[2] = std::max(config.agentRadius * 2.0f, 0.2f);
    _extents[1] = config.agentHeight;
    // With no mesh, `_query` and `_crowd` stay null, and that is the test the other methods use.
    if (!_mesh) return;
    _query.reset(dtAllocNavMeshQuery());
    _query->init(_mesh.get(), kQueryNodes);
    // A crowd that has grown keeps its size over later scenes: after a growth to 128, the next one
    // starts with 128 and not 64.
    MakeCrowd(std::max(_crowdCapacity, 64));
}

// Replacing the crowd drops its walkers, so the caller must have cleared the agents' indices
// before. The settings `_config` and `_mesh` must already be the new ones.
void NavigationSystem::MakeCrowd(int capacity) {
    _crowd.reset(dtAllocCrowd());
    _crowdCapacity = capacity;
    // The three lists hold at most one entry for a walker, so with this room they do not allocate
    // during a step.
    _resting.reserve(static_cast<size_t>(capacity));
    _placed.reserve(static_cast<size_t>(capacity));
    _unhurried.reserve(static_cast<size_t>(capacity));
    _crowd->init(capacity, std::max(_config.agentRadius, 0.1f), _mesh.get());
    // The crowd has a query of its own, apart from `_query`; the memos must be tied to the new one
    // with each new crowd.
    _walls.Reset(_crowd->getNavMeshQuery());
    _placements.Reset(_crowd->getNavMeshQuery());
    // The crowd gives its parameters out read-only, so a copy is changed and set back. Set 0 is
    // the one ParamsOf chooses for the walkers.
    dtObstacleAvoidanceParams avoid = *_crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 1;
    _crowd->setObstacleAvoidanceParams(0, &avoid);
}

// ---------------------------------------------------------------- queries

bool NavigationSystem::Nearest(Vec3 p, const float* halfExtents, dtPolyRef& ref, float* closest,
                               const dtQueryFilter* filter) const {
    // Gives the polygon nearest to `p` within the half extents. On failure `ref` is 0 and
    // `closest` must not be read.
    ref = 0;
    if (!_query) return false;
    const dtQueryFilter& f = filter ? *filter : _filter;
    const float c[3] = {p.x, p.y, p.z};
    // The same bits asked again: Detour would answer as before.
    for (int i = 0; i < _nearestCount; ++i) {
        // Goes through the ring from newest to oldest. Adding the size keeps the index from going
        // negative: with `_nearestNext` at 0 and i at 0, it is kNearestKept - 1, the slot written
        // last.
        const NearestAnswer& k = _nearest[(_nearestNext - 1 - i + kNearestKept) % kNearestKept];
        if (!SameBits(k.p, c) || !SameBits(k.ext, halfExtents) || k.include != f.getIncludeFlags() ||
            k.exclude != f.getExcludeFlags())
            continue;
        // Misses are kept as well, so a point off the mesh that is asked for again costs no
        // search.
        if (!k.found) return false;
        ref = k.ref;
        dtVcopy(closest, k.closest);
        return true;
    }
    NearestAnswer& a = _nearest[_nearestNext];
    _nearestNext = (_nearestNext + 1) % kNearestKept;
    _nearestCount = std::min(_nearestCount + 1, kNearestKept);
    dtVcopy(a.p, c);
    dtVcopy(a.ext, halfExtents);
    a.include = f.getIncludeFlags();
    a.exclude = f.getExcludeFlags();
    // Set before the search, so that the early return below leaves a complete entry for a miss and
    // not the result of an older question.
    a.found = false;
    if (dtStatusFailed(_query->findNearestPoly(c, halfExtents, &f, &ref, closest)) || !ref) return false;
    // Detour looks at the polygons whose bounds meet the box; the point found must lie in it too.
    const bool inside = std::abs(closest[0] - c[0]) <= halfExtents[0] &&
                        std::abs(closest[1] - c[1]) <= halfExtents[1] &&
                        std::abs(closest[2] - c[2]) <= halfExtents[2];
    // With a half extent of 1.0, a polygon whose bounds reach into the box but whose nearest point
    // lies 1.3 away along x is refused.
    if (!inside) ref = 0;
    a.found = inside;
    a.ref = ref;
    dtVcopy(a.closest, closest);
    return inside;
}

bool NavigationSystem::Sample(Vec3 source, float maxDistance, int areaMask, NavMeshHit& hit) {
    hit = NavMeshHit{};
    EnsureMesh();
    // Written as a negated comparison so that NaN is refused along with negative distances.
    if (!_query || !(maxDistance >= 0)) return false;
    const dtQueryFilter filter = FilterFor(areaMask);
    const float c[3] = {source.x, source.y, source.z};
    const float ext[3] = {maxDistance, maxDistance, maxDistance};
    int count = 0;
    // The box holds every polygon within the distance; the nearest of them by true distance wins.
    _query->queryPolygons(c, ext, &filter, _polys.data(), &count, kMaxPathPolys);
    // The box reaches further at its corners than the distance allows. For a distance of 2, a
    // point off by 1.5 on each axis is in the box, but its square distance 6.75 is over 4 and it
    // is passed over.
    float best = maxDistance * maxDistance;
    for (int i = 0; i < count; ++i) {
        float pt[3];
        if (dtStatusFailed(_query->closestPointOnPoly(_polys[static_cast<size_t>(i)], c, pt, nullptr)))
            continue;
        const float d2 = dtVdistSqr(c, pt);
        // Equality counts, so a point exactly at the maximum distance is a hit, and a distance of
        // 0 finds a source lying on the mesh.
        if (d2 <= best) {
            best = d2;
            hit.position = FromDt(pt);
            hit.hit = true;
        }
    }
    if (!hit.hit) return false;
    hit.distance = std::sqrt(best);
    hit.mask = 1 << NavMesh::WalkableArea;
    return true;
}

bool NavigationSystem::Path(Vec3 source, Vec3 target, int areaMask, NavMeshPath& path) {
    // Emptied first, so each failing return below leaves a path without corners and not the
    // caller's previous one.
    path.ClearCorners();
    path.Set(NavMeshPathStatus::PathInvalid);
    EnsureMesh();
    if (!_query) return false;
    const dtQueryFilter filter = FilterFor(areaMask);
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (!Nearest(source, _extents, startRef, start, &filter) ||
        !Nearest(target, _extents, endRef, end, &filter))
        return false;
    int n = 0;
    const dtStatus st =
        _query->findPath(startRef, endRef, start, end, &filter, _polys.data(), &n, kMaxPathPolys);
    if (dtStatusFailed(st) || n == 0) return false;
    // Detour flags a search that could not reach the goal; comparing the last polygon also catches
    // a route cut short by the buffer.
    const bool partial =
        dtStatusDetail(st, DT_PARTIAL_RESULT) || _polys[static_cast<size_t>(n - 1)] != endRef;
    // A partial path ends at the point of its last polygon nearest to the goal.
    if (partial) _query->closestPointOnPoly(_polys[static_cast<size_t>(n - 1)], end, end, nullptr);
    int nc = 0;
    if (dtStatusFailed(_query->findStraightPath(start, end, _polys.data(), n, _straight.data(), nullptr,
                                                nullptr, &nc, kMaxCorners, 0)))
        return false;
    auto& corners = path.EditCorners();
    // The points lie flat, three floats each: corner 2 starts at index 6.
    for (int i = 0; i < nc; ++i) corners.push_back(FromDt(&_straight[static_cast<size_t>(i) * 3]));
    path.Set(partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete);
    return true;
}

// ---------------------------------------------------------------- agents

dtCrowdAgentParams NavigationSystem::ParamsOf(const NavMeshAgent& a) const {
    // Limits the agent's values to what the crowd can work with and derives the ranges from the
    // radius: 0.5 gives a neighbour range of 6 and a path range of 15. `userData` is left null;
    // the caller must set it to the slot, which SetAsideResting reads back.
    dtCrowdAgentParams p{};
    p.radius = std::max(a.radius, 0.01f);
    p.height = std::max(a.height, 0.01f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    p.maxSpeed = std::max(a.speed, 0.0f);
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    return p;
}

// Slots are allocated one by one, so this pointer, and the one the crowd keeps as user data, stays
// good while the list grows. It ends when Remove erases the slot.
NavigationSystem::Slot* NavigationSystem::SlotOf(const NavMeshAgent& a) const {
    for (auto& s : _slots)
        if (s->agent.Get() == &a) return s.get();
    return nullptr;
}

// Null means that the agent does not stand on the mesh; the state queries below turn that into
// their neutral answers.
const dtCrowdAgent* NavigationSystem::CrowdAgent(const NavMeshAgent& a) const {
    if (!_crowd || a.CrowdIndex() < 0) return nullptr;
    return _crowd->getAgent(a.CrowdIndex());
}

// Puts the slot's walker on the mesh near `position`. The slot must not have a walker yet: the old
// one would stay in the crowd with no index leading to it.
bool NavigationSystem::Place(Slot& s, Vec3 position) {
    NavMeshAgent* a = s.agent.Get();
    if (!a || !_crowd) return false;
    // Recorded before anything can fail, so AfterUpdate tries a failed placing again after the
    // object has moved and not at each update.
    s.version = a->Object()->TransformVersion();
    dtPolyRef ref;
    float at[3];
    if (!Nearest(position, _extents, ref, at)) return false;
    s.params = ParamsOf(*a);
    s.params.userData = &s;
    int idx;
    {
        const PlacementMemo::Armed placings(_placements);
        idx = _crowd->addAgent(at, &s.params);
    }
    // A full crowd answers -1. Growing keeps the mesh, so `at` still holds for the second try, but
    // the other agents may get new indices and pointers to crowd agents are void.
    if (idx < 0) {
        Grow();
        const PlacementMemo::Armed placings(_placements);
        idx = _crowd->addAgent(at, &s.params);
        if (idx < 0) return false;
    }
    HostAccess::SetCrowdIndex(*a, idx);
    return true;
}

// The slot itself stays, so the agent can be placed again later; its goal is lost unless the
// caller saved it.
void NavigationSystem::Unplace(Slot& s) {
    NavMeshAgent* a = s.agent.Get();
    if (!a || a->CrowdIndex() < 0) return;
    if (_crowd) _crowd->removeAgent(a->CrowdIndex());
    HostAccess::SetCrowdIndex(*a, -1);
}

void NavigationSystem::Grow() {
    // A crowd has a fixed size: make a larger one and move every walker over with its goal.
    struct Moved {
        Slot* slot;
        float pos[3];
        dtPolyRef target;
        float targetPos[3];
    };
    std::vector<Moved> moved;
    for (auto& s : _slots) {
        NavMeshAgent* a = s->agent.Get();
        if (!a || a->CrowdIndex() < 0) continue;
        const dtCrowdAgent* ag = _crowd->getAgent(a->CrowdIndex());
        // A target of 0 stands for no goal. Position and goal are copied because `ag` points into
        // the crowd that MakeCrowd frees.
        Moved m{s.get(), {}, 0, {}};
        dtVcopy(m.pos, ag->npos);
        if (ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetState != DT_CROWDAGENT_TARGET_FAILED) {
            m.target = ag->targetRef;
            dtVcopy(m.targetPos, ag->targetPos);
        }
        moved.push_back(m);
        HostAccess::SetCrowdIndex(*a, -1);
    }
    MakeCrowd(_crowdCapacity * 2);
    for (auto& m : moved) {
        // Walkers start again from standing, as their speed is not carried over. The slot's
        // parameters still hold the pointer back to the slot.
        const int idx = _crowd->addAgent(m.pos, &m.slot->params);
        HostAccess::SetCrowdIndex(*m.slot->agent, idx);
        if (idx >= 0 && m.target) _crowd->requestMoveTarget(idx, m.target, m.targetPos);
    }
}

// Adding an agent twice does nothing. The mesh is ensured before the slot joins the list;
// otherwise Rebuild would place the agent and the call below would place it a second time. A
// failed placing still keeps the slot for a later try.
void NavigationSystem::Add(NavMeshAgent& a) {
    if (SlotOf(a)) return;
    EnsureMesh();
    auto s = std::make_unique<Slot>();
    s->agent = &a;
    Place(*s, a.Object()->Position());
    _slots.push_back(std::move(s));
}

void NavigationSystem::Remove(NavMeshAgent& a) {
    Slot* s = SlotOf(a);
    if (!s) return;
    // The walker must go before the slot, because its user data points to the slot.
    Unplace(*s);
    std::erase_if(_slots, [s](const std::unique_ptr<Slot>& p) { return p.get() == s; });
}

// Moves the goal to the nearest point on the mesh, and Destination gives that point back. If no
// mesh is near the target, the former goal stands. The route itself is found in later steps, so
// the agent is pending until then.
bool NavigationSystem::SetDestination(NavMeshAgent& a, Vec3 target) {
    if (!CrowdAgent(a)) return false;
    dtPolyRef ref;
    float at[3];
    if (!Nearest(target, _extents, ref, at)) return false;
    return _crowd->requestMoveTarget(a.CrowdIndex(), ref, at);
}

void NavigationSystem::ResetPath(NavMeshAgent& a) {
    if (!CrowdAgent(a)) return;
    _crowd->resetMoveTarget(a.CrowdIndex());
    dtCrowdAgent* ag = _crowd->getEditableAgent(a.CrowdIndex());
    // Dropping the goal alone would let the walker slow down over the next steps; with its speeds
    // cleared, it stands at once.
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
}

bool NavigationSystem::Warp(NavMeshAgent& a, Vec3 position) {
    Slot* s = SlotOf(a);
    if (!s || !_crowd) return false;
    dtPolyRef ref;
    float at[3];
    // Looked up before the walker is taken out, so a warp to a place without mesh changes nothing.
    // A warp that succeeds drops the goal.
    if (!Nearest(position, _extents, ref, at)) return false;
    Unplace(*s);
    if (!Place(*s, FromDt(at))) return false;
    if (a.updatePosition) {
        a.Object()->SetPosition(FromDt(at) + Vec3::Up() * a.baseOffset);
        // Records the system's own move; AfterUpdate would otherwise take it for the owner's and
        // place the walker again.
        s->version = a.Object()->TransformVersion();
    }
    return true;
}

bool NavigationSystem::Pending(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = CrowdAgent(a);
    return ag && hp::Pending(ag->targetState);
}

// A walker that plans anew towards its goal still follows the old route and so has a path; one
// waiting for its first route has none.
bool NavigationSystem::HasPath(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = CrowdAgent(a);
    return ag && (ag->targetState == DT_CROWDAGENT_TARGET_VALID ||
                  (hp::Pending(ag->targetState) && ag->targetReplan));
}

NavMeshPathStatus NavigationSystem::Status(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = CrowdAgent(a);
    if (!ag || ag->targetState != DT_CROWDAGENT_TARGET_VALID) return NavMeshPathStatus::PathInvalid;
    return ag->partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
}

// Gives 0 without a walker or goal, infinity while the route is pending or has failed, and
// otherwise the length along the corners. A result of 0 therefore does not prove arrival.
float NavigationSystem::Remaining(const NavMeshAgent& a) {
    if (!CrowdAgent(a)) return 0;
    dtCrowdAgent* ag = _crowd->getEditableAgent(a.CrowdIndex());
    if (ag->targetState == DT_CROWDAGENT_TARGET_NONE || ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY)
        return 0;
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return kInfinity;
    const int n = ag->corridor.findCorners(_straight.data(), _cornerFlags.data(), _cornerPolys.data(),
                                           kMaxCorners, _query.get(), &_filter);
    // Corners the walker already stands on are left out, so none remain once it is at the goal.
    if (n == 0) return 0;
    // The end lies beyond the corners read: the distance is not known.
    if (!(_cornerFlags[static_cast<size_t>(n - 1)] & DT_STRAIGHTPATH_END)) return kInfinity;
    // From the walker to the first corner, then from corner to corner: 2 and then 3 give 5.
    float d = dtVdist(ag->npos, _straight.data());
    for (int i = 1; i < n; ++i)
        d += dtVdist(&_straight[static_cast<size_t>(i - 1) * 3], &_straight[static_cast<size_t>(i) * 3]);
    return d;
}

Vec3 NavigationSystem::Destination(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = CrowdAgent(a);
    if (ag && (ag->targetState == DT_CROWDAGENT_TARGET_VALID || hp::Pending(ag->targetState)))
        return FromDt(ag->targetPos);
    return Position(a);
}

// The point on the mesh, not the object's: off the mesh, an object at height 3 with a base offset
// of 1 gives 2.
Vec3 NavigationSystem::Position(const NavMeshAgent& a) const {
    if (const dtCrowdAgent* ag = CrowdAgent(a)) return FromDt(ag->npos);
    return a.Object() ? a.Object()->Position() - Vec3::Up() * a.baseOffset : Vec3{};
}

Vec3 NavigationSystem::Velocity(const NavMeshAgent& a) const {
    if (const dtCrowdAgent* ag = CrowdAgent(a)) return FromDt(ag->vel);
    return {};
}

// ---------------------------------------------------------------- stepping

void NavigationSystem::AfterUpdate(Runtime& rt) {
    if (!_crowd) return;
    for (auto& sp : _slots) {
        Slot& s = *sp;
        NavMeshAgent* a = s.agent.Get();
        if (!a) continue;
        SceneObject& obj = *a->Object();
        const bool moved = obj.TransformVersion() != s.version;
        if (a->CrowdIndex() < 0) {
            // Off the mesh: try again once the object has moved.
            if (moved) Place(s, obj.Position() - Vec3::Up() * a->baseOffset);
            continue;
        }
        dtCrowdAgentParams p = ParamsOf(*a);
        p.userData = &s;
        if (p.maxSpeed != s.params.maxSpeed || p.maxAcceleration != s.params.maxAcceleration ||
            p.radius != s.params.radius || p.height != s.params.height) {
            // The slot's copy is what later updates compare with and what Grow places from, so it
            // must change along with the crowd's.
            s.params = p;
            _crowd->updateAgentParameters(a->CrowdIndex(), &s.params);
        }
        if (moved && a->updatePosition) {
            // The owner moved an object that follows its walker: the walker goes there, goal kept.
            const dtCrowdAgent* ag = _crowd->getAgent(a->CrowdIndex());
            // The goal is copied out before Unplace, since `ag` is the crowd's own entry and the
            // new placing may reuse it or grow the crowd.
            const bool hadGoal = ag->targetState != DT_CROWDAGENT_TARGET_NONE &&
                                 ag->targetState != DT_CROWDAGENT_TARGET_FAILED;
            const dtPolyRef goal = ag->targetRef;
            float goalPos[3];
            dtVcopy(goalPos, ag->targetPos);
            Unplace(s);
            if (Place(s, obj.Position() - Vec3::Up() * a->baseOffset) && hadGoal)
                _crowd->requestMoveTarget(a->CrowdIndex(), goal, goalPos);
        }
        // Taken after a possible new placing, so KeepPace measures this step alone and not the
        // owner's jump.
        if (a->CrowdIndex() >= 0) dtVcopy(s.before, _crowd->getAgent(a->CrowdIndex())->npos);
    }
    const float dt = rt.DeltaTime();
    if (dt <= 0) return;
    // The lists filled here point into the crowd, and resting walkers look like free entries to
    // it, so no agent may be placed until BringBackResting has run.
    SetAsideResting();
    {
        const WallListMemo::Armed walls(_walls);
        const PlacementMemo::Armed placings(_placements);
        _crowd->update(dt, nullptr);
    }
    BringBackResting(dt);
    for (auto& sp : _slots) {
        Slot& s = *sp;
        NavMeshAgent* a = s.agent.Get();
        if (!a || a->CrowdIndex() < 0) continue;
        dtCrowdAgent& ag = *_crowd->getEditableAgent(a->CrowdIndex());
        if (!a->autoBraking) KeepPace(ag, s.before, dt);
        FollowWalker(s, ag, dt);
    }
}

bool NavigationSystem::Alone(const dtCrowdAgent& ag) const {
    // No other walker near enough for either to count the other as a neighbour (with room to
    // spare), so neither steers, avoids or pushes because of the other.
    for (const dtCrowdAgent* other : _placed) {
        if (other == &ag) continue;
        // The larger range counts because either walker may notice the other. Ranges of 6 and 3
        // give 6.5; heights are ignored, so a walker on the floor above counts as near too.
        const float reach = std::max(ag.params.collisionQueryRange, other->params.collisionQueryRange) + 0.5f;
        if (dtVdist2DSqr(ag.npos, other->npos) <= reach * reach) return false;
    }
    return true;
}

void NavigationSystem::SetAsideResting() {
    // Walkers at rest on their own sit the crowd's step out: the step costs most for them (their
    // avoidance samples, their move along the mesh) and would leave them as they are. Still ones
    // among others stay in it, for the others to meet, but skip the sampling of a velocity that
    // can only come out 0.
    _resting.clear();
    _unhurried.clear();
    _placed.clear();
    // Collected in full before the tests below, as Alone compares a walker with all of them.
    for (auto& s : _slots)
        if (NavMeshAgent* a = s->agent.Get(); a && a->CrowdIndex() >= 0)
            _placed.push_back(_crowd->getEditableAgent(a->CrowdIndex()));
    for (dtCrowdAgent* ag : _placed) {
        Slot& s = *static_cast<Slot*>(ag->params.userData);
        // The mark vouches just for the step before, so it is taken down first and set again if
        // the walker rests once more.
        const bool rested = s.rested;
        s.rested = false;
        if (!Still(*ag)) continue;
        if (AtRest(*ag) && Alone(*ag) && KeepsBoundary(*ag, rested)) {
            s.rested = true;
            _resting.push_back(ag);
        } else if (ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) {
            // Done only where the flag was set, so that putting it back later does not turn
            // avoidance on for a walker that had none.
            ag->params.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
            _unhurried.push_back(ag);
        }
    }
    for (dtCrowdAgent* ag : _resting) ag->active = false;
}

bool NavigationSystem::KeepsBoundary(dtCrowdAgent& ag, bool checked) const {
    // Its wall list is not renewed this step. Outside the step only a new placing touches the
    // list (and resets it), and the mesh never changes under a crowd: one found good when the
    // walker sat out the last step is good now.
    const float renew = ag.params.collisionQueryRange * 0.25f;
    // The crowd renews the wall list past the same quarter of the range: 1.5 for a range of 6. A
    // newly placed walker has its list centre far away and so takes part in a step first.
    if (dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) > renew * renew) return false;
    if (checked) return true;
    const dtQueryFilter* filter = _crowd->getFilter(ag.params.queryFilterType);
    return _query->isValidPolyRef(ag.corridor.getFirstPoly(), filter) &&
           ag.boundary.isValid(_query.get(), filter);
}

void NavigationSystem::BringBackResting(float dt) {
    for (dtCrowdAgent* ag : _resting) {
        ag->active = true;
        // The one thing the step changes for every walker on the mesh: the time since its
        // last plan.
        ag->targetReplanTime += dt;
    }
    for (dtCrowdAgent* ag : _unhurried) ag->params.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    _resting.clear();
    _unhurried.clear();
}

void NavigationSystem::KeepPace(dtCrowdAgent& ag, const float* before, float dt) {
    // The crowd slows every walker over the last two radii of its path; one without braking
    // walks that stretch at full pace, from where it stood along the corners the crowd steered
    // by, and stops at the end.
    if (ag.targetState != DT_CROWDAGENT_TARGET_VALID || ag.ncorners == 0 ||
        !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END))
        return;
    // Length left from where the walker stood before the step to the end of its path. With a
    // radius of 0.5, the crowd's own result stands while this is over 1.
    float along = dtVdist(before, ag.cornerVerts);
    for (int i = 1; i < ag.ncorners; ++i) {
        const size_t k = static_cast<size_t>(i) * 3;
        along += dtVdist(&ag.cornerVerts[k - 3], &ag.cornerVerts[k]);
    }
    if (along > ag.params.radius * 2.0f) return;
    // The way one step may cover. At speed 4 and 0.1 seconds it is 0.4: a corner 0.3 away is
    // passed, and the remaining 0.1 leads a fifth of the way to a next corner 0.5 further on.
    float budget = ag.params.maxSpeed * dt;
    float pos[3];
    dtVcopy(pos, before);
    for (int i = 0; i < ag.ncorners && budget > 0; ++i) {
        const float* c = &ag.cornerVerts[static_cast<size_t>(i) * 3];
        const float seg = dtVdist(pos, c);
        if (seg <= budget) {
            dtVcopy(pos, c);
            budget -= seg;
        } else {
            dtVlerp(pos, pos, c, budget / seg);
            budget = 0;
        }
    }
    // The corridor holds the move to the mesh, so the position is read back from it and may differ
    // from `pos`.
    ag.corridor.movePosition(pos, _query.get(), &_filter);
    dtVcopy(ag.npos, ag.corridor.getPos());
    // Way left over means the last corner was reached. A step that ends exactly on it has none
    // left and keeps its speed until the next one.
    const bool arrived = budget > 0;
    float step[3];
    dtVsub(step, ag.npos, before);
    // The speed comes from the way really covered, so that Velocity and the turning in
    // FollowWalker agree with the move.
    if (arrived || dt <= 0)
        dtVset(ag.vel, 0, 0, 0);
    else
        dtVscale(ag.vel, step, 1.0f / dt);
}

void NavigationSystem::FollowWalker(Slot& s, const dtCrowdAgent& ag, float dt) {
    NavMeshAgent& a = *s.agent;
    SceneObject& obj = *a.Object();
    if (a.updatePosition) obj.SetPosition(FromDt(ag.npos) + Vec3::Up() * a.baseOffset);
    if (a.updateRotation) {
        const Vec3 up = a.updateUpAxis ? Vec3::Up() : obj.Up();
        // Only the part of the speed across the up axis turns the object, so walking up a slope
        // does not tip it back.
        const Vec3 dir = Vec3::ProjectOnPlane(FromDt(ag.vel), up);
        // Below a speed of 0.001 the direction means little, and a standing walker keeps its
        // heading.
        if (dir.SqrMagnitude() > 1e-6f)
            obj.SetRotation(
                Quat::RotateTowards(obj.Rotation(), Quat::LookRotation(dir, up), a.angularSpeed * dt));
    }
    // Recorded after the writes above, so the next update sees a move only if someone else made
    // it.
    s.version = obj.TransformVersion();
}

}  // namespace hp
