#pragma once
// Floating bodies: the ocean's moving water height, the buoyancy solver that turns a hull's
// wet triangles into forces on its rigid body, the floating-body base and a boat's propulsion.
//
// The ocean is a sum of travelling waves on the game clock, so the same run always sees the same
// sea. The solver works on a mesh cached once in the body's local space; each physics step it
// moves the mesh to world space, cuts every triangle at the water line into wet and dry pieces
// (no allocation: the buffers hold room for the worst case) and applies pressure and drag at the
// pieces' centres.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

// One travelling wave: a crest line moving along `direction` (on the x-z plane).
struct OceanWave {
    Vec2 direction{1, 0};
    float amplitude = 0.25f;  // metres, half the height from trough to crest
    float length = 20.0f;     // metres from crest to crest
    float speed = 0;          // metres per second; 0: the speed of a deep-water wave of this length
    float steepness = 0;      // 0..1: how much sharper the crests are than the troughs
    float phase = 0;          // radians
};

template <>
struct StructFields<OceanWave> {
    static void Describe(StructBuilder<OceanWave>& b) {
        b.Field("direction", &OceanWave::direction)
            .Field("amplitude", &OceanWave::amplitude)
            .Field("length", &OceanWave::length)
            .Field("speed", &OceanWave::speed)
            .Field("steepness", &OceanWave::steepness)
            .Field("phase", &OceanWave::phase);
    }
};

// A triangle mesh in a scene file: {"vertices": [[x, y, z], ...], "triangles": [i, j, k, ...]}.
template <>
struct StructFields<CollisionMesh> {
    static void Describe(StructBuilder<CollisionMesh>& b) {
        b.Field("vertices", &CollisionMesh::vertices).Field("triangles", &CollisionMesh::triangles);
    }
};

// The sea of a scene: its mean level and its waves.
class Ocean : public Component {
public:
    float level = 0;
    float density = 1000;  // kilograms per cubic metre
    std::vector<OceanWave> waves;

    // The water height of this sea at a world point (its x and z) at game time `time`.
    float HeightAt(Vec3 p, double time) const;

    // The scene's sea now; none without one. Looked up afresh whenever the last one is gone.
    static Ocean* Current();
    // The current sea's water height at `p` now; far below everything without a sea.
    static float WaterHeight(Vec3 p);
    static constexpr float kNoWater = -1e9f;

private:
    // The waves made ready for one moment: their numbers and their phase then, so the many
    // samples of a physics step each cost one cosine per wave.
    struct Prepared {
        float dx, dz, k, amplitude, second, phase;
    };
    void Prepare(double time) const;
    mutable std::vector<Prepared> _prepared;
    mutable double _preparedTime = -1;
    mutable size_t _preparedCount = 0;
};

// A wet or dry piece of a hull triangle in world space.
struct HullPiece {
    Vec3 a, b, c;
    Vec3 centre;
    Vec3 normal;  // outward, unit length
    float area = 0;
    float depth = 0;  // of the centre below the water (negative above it)
};

// A hull cached for the solver: local vertices and triangles, and the buffers every step reuses.
struct HullCache {
    std::vector<Vec3> local;        // vertices in the body's local space
    std::vector<uint32_t> indices;  // three per triangle
    std::vector<Vec3> world;        // the vertices in world space, refilled each step
    std::vector<float> heights;     // each world vertex's height above the water
};

using WaterHeightFunction = std::function<float(const Vec3&)>;

// How the water pushes on a hull.
struct HydroSettings {
    float density = 1000;               // of the water
    float viscousDrag = 60;             // newton seconds per metre per square metre of wet skin
    float pressureDrag = 400;           // pushing into the water: per (m/s) and m^2, along the face
    float pressureDragQuadratic = 200;  // per (m/s)^2 and m^2
    float suctionDrag = 200;            // pulling away from it
    float suctionDragQuadratic = 100;
    float slammingLimit = 1.0f;  // no piece's drag above this share of its weight of water per metre
    float airDensity = 1.2f;
};

struct BuoyancySolver {
    static constexpr float kGravity = 9.81f;

    // The hull of `mesh`, its vertices scaled, turned and moved into the body's space (a mesh
    // drawn by a scaled object or a child), with `wet` and `dry` sized for the worst split (two
    // pieces of each kind per triangle).
    static void BuildCache(const CollisionMesh& mesh, Vec3 scale, Quat rotation, Vec3 offset,
                           HullCache& cache, std::vector<HullPiece>& wet, std::vector<HullPiece>& dry);
    static void TransformMesh(Vec3 position, Quat rotation, HullCache& cache);
    // Cuts every triangle at the water line (linear between the heights at its corners).
    static void SplitMesh(HullCache& cache, std::vector<HullPiece>& wet, std::vector<HullPiece>& dry,
                          const WaterHeightFunction& water, uint32_t& nbrWet, uint32_t& nbrDry);
    // Buoyancy (the water's pressure on each wet piece) and drag, as forces at the pieces.
    static void ApplyForces(const std::vector<HullPiece>& wet, uint32_t nbrWet,
                            const std::vector<HullPiece>& dry, uint32_t nbrDry, Vec3 velocity,
                            Rigidbody& body, const HydroSettings& settings = {});
};

// The base of a floating body: its rigid body, its centre of mass and its velocity measured from
// its motion on every physics step.
class FloatingBody : public SceneScript {
public:
    Vec3 centerOfMass{};
    HydroSettings hydro;

    void Awake() override;
    void FixedUpdate() override;

    Rigidbody* Body() const { return _rigidbody.Get(); }
    Vec3 StartPosition() const { return _startPosition; }
    Vec3 MeasuredVelocity() const { return _velocity; }

protected:
    Ref<Rigidbody> _rigidbody;
    Vec3 _startPosition{};
    Vec3 _lastPosition{};
    Vec3 _velocity{};
    bool _measured = false;
};

// A boat's engine and rudder. The engine speed follows the throttle (0 exactly at throttle 0)
// in the thrust direction; the thrust pushes at `thrustPoint` (local, at the stern below the
// water line) along the boat's forward turned by the rudder, only while that point is wet. The
// rudder eases back toward 0 by itself each frame. The trace gets a `boat` line at each change of
// thrust direction (`op` gear) and every second of game time while it moves (`op` position).
class BoatPropulsion : public SceneScript {
public:
    float rudderAngle = 0;  // degrees, + turns the bow left
    float throttle = 0;     // 0..1
    float accelerationConstant = 10;
    float maxThrust = 8000;      // newtons at full throttle
    float rudderEffect = 0.5f;   // thrust turn per degree of rudder
    float rudderReturn = 0.45f;  // degrees per frame back toward 0
    Vec3 thrustPoint{0, -0.3f, -2};
    int32_t thrustDirection = 1;

    float EngineSpeed() const { return _engineSpeed; }

    void Update() override;
    void FixedUpdate() override;

private:
    float _engineSpeed = 0;
    int32_t _tracedDirection = 1;
    double _nextTrace = 0;
};

}  // namespace hp
