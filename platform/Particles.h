#pragma once
// Particle effects (muzzle flashes, debris, explosions, splashes): a component that emits
// particles from its object into the world, moves them on scaled time and keeps them as state
// a render backend draws (position, size and colour of every live particle). Each effect has a
// fixed pool of `maxParticles`, made when the component wakes or the size changes: emitting and
// simulating never allocate, and a full pool drops new particles rather than growing.
//
//   "components": [{"type": "ParticleSystem", "looping": false, "emissionRate": 0,
//                   "bursts": [{"time": 0, "count": 30}], "startColor": [1, 0.8, 0.3, 1]}]

#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

// `count` particles at once, `time` seconds after Play (and again each cycle while looping).
struct ParticleBurst {
    float time = 0;
    int count = 10;
};

template <>
struct StructFields<ParticleBurst> {
    static void Describe(StructBuilder<ParticleBurst>& b) {
        b.Field("time", &ParticleBurst::time).Field("count", &ParticleBurst::count);
    }
};

// One live particle as drawn: where it is, how big and in which colour now.
struct ParticleView {
    Vec3 position;
    float size = 0;
    Color color;
};

class ParticleSystem : public Component {
public:
    bool playOnAwake = true;  // plays whenever it is enabled
    bool looping = true;      // starts a new cycle after `duration`; else stops emitting
    float duration = 1.0f;    // seconds of one cycle
    float emissionRate = 10;  // particles a second while emitting
    std::vector<ParticleBurst> bursts;
    float startLifetime = 1.0f;  // seconds a particle lives
    float startSpeed = 5.0f;     // world units a second, away from the emitter
    float spreadAngle = 25.0f;   // degrees off the object's forward (+z) a particle may start; 180 all round
    float startSize = 0.2f;      // world units, at birth
    float endSize = 0.2f;        // at the end of its life
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    float gravityModifier = 0;  // share of the physics gravity pulling particles down
    int maxParticles = 64;      // size of the pool
    uint32_t seed = 1;          // the effect's own random sequence, so runs repeat

    void SetMaxParticles(int n);

    // Starts emitting from the beginning of a cycle (a playing effect starts over).
    void Play();
    // Stops emitting; particles already out live their lives unless `clear`.
    void Stop(bool clear = false);
    void Clear();
    // Emits `count` particles now, playing or not.
    void Emit(int count);
    // Whether it is emitting (playing and within its cycle).
    bool IsPlaying() const { return _playing; }
    // Whether it is emitting or any particle is still out.
    bool IsAlive() const { return _playing || _count > 0; }
    float PlayTime() const { return _time; }

    int ParticleCount() const { return _count; }
    // The i-th live particle (0 <= i < ParticleCount()).
    ParticleView Particle(int i) const;

    // Moves the effect on by `dt` seconds: ages and moves particles, drops the dead ones and
    // emits new ones (the particle service, once a frame, with scaled time).
    void Simulate(float dt);

    // Every live effect, in the order they woke.
    static const std::vector<ParticleSystem*>& All();

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    ~ParticleSystem() override;

private:
    struct Live {
        Vec3 position;
        Vec3 velocity;
        float age;
        float lifetime;
    };
    void Spawn();
    float NextRandom();  // 0..1
    void Unlist();

    std::vector<Live> _pool;  // capacity maxParticles; the first _count are alive
    int _count = 0;
    bool _playing = false;
    float _time = 0;      // seconds into the current cycle
    float _emitDebt = 0;  // fractional particles owed by the emission rate
    uint32_t _rng = 1;
    bool _listed = false;
};

}  // namespace hp
