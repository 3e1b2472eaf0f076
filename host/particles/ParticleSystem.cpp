/*
 * Simulates particle effects on the CPU in a pool whose live entries are packed at the front,
 * below _count. Awake sizes the pool, seeds the random state and enters the system in a shared
 * list, which it leaves on destruction. Play restarts the clock, and Simulate then ages and moves
 * the live particles before emitting new ones through Emit and Spawn. Particle turns an entry's
 * age into a blended size and colour.
 */
#include <algorithm>
#include <cmath>

#include "platform/Particles.h"
#include "platform/Physics.h"

namespace hp {
namespace {
std::vector<ParticleSystem*>& Systems() {
    static std::vector<ParticleSystem*> v;
    return v;
}
}  // namespace

// maxParticles goes through its setter, unlike the plain fields, so that the pool is resized with
// it.
HP_REGISTER(ParticleSystem, "ParticleSystem") {
    t.Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("looping", &ParticleSystem::looping)
        .Field("duration", &ParticleSystem::duration)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("spreadAngle", &ParticleSystem::spreadAngle)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("endSize", &ParticleSystem::endSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("endColor", &ParticleSystem::endColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Property("maxParticles", &ParticleSystem::SetMaxParticles)
        .Field("seed", &ParticleSystem::seed);
    t.Op("Play", &ParticleSystem::Play).Op("Stop", &ParticleSystem::Stop).Op("Clear", &ParticleSystem::Clear);
}

// A negative limit becomes 0. Shrinking cuts _count too, so live indices stay inside the pool.
void ParticleSystem::SetMaxParticles(int n) {
    maxParticles = std::max(0, n);
    _pool.resize(static_cast<size_t>(maxParticles));
    _count = std::min(_count, maxParticles);
}

void ParticleSystem::Awake() {
    SetMaxParticles(maxParticles);
    // A zero state would stay zero under xorshift, so seed 0 becomes 1.
    _rng = seed ? seed : 1;
    if (_listed) return;
    Systems().push_back(this);
    _listed = true;
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

// Runs from both OnDestroy and the destructor; the flag makes the second call do nothing, and no
// dead pointer stays in the list.
void ParticleSystem::Unlist() {
    if (!_listed) return;
    std::erase(Systems(), this);
    _listed = false;
}

void ParticleSystem::OnDestroy() { Unlist(); }
ParticleSystem::~ParticleSystem() { Unlist(); }

const std::vector<ParticleSystem*>& ParticleSystem::All() { return Systems(); }

void ParticleSystem::Play() {
    _playing = true;
    _time = 0;
    _emitDebt = 0;
    // Bursts at time 0 go out at once, so a flash restarted in the frame of a shot shows in it.
    for (const ParticleBurst& b : bursts)
        if (b.time <= 0) Emit(b.count);
}

void ParticleSystem::Stop(bool clear) {
    _playing = false;
    if (clear) Clear();
}

void ParticleSystem::Clear() { _count = 0; }

// Particles beyond the pool's size are dropped, not queued. This check also keeps Spawn's index in
// bounds.
void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && _count < static_cast<int>(_pool.size()); ++i) Spawn();
}

float ParticleSystem::NextRandom() {
    // xorshift32: small, fast and the same on every machine.
    _rng ^= _rng << 13;
    _rng ^= _rng >> 17;
    _rng ^= _rng << 5;
    // The top 24 bits fit a float exactly, so the result is at least 0 and below 1.
    return static_cast<float>(_rng >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Spawn() {
    // A direction within the cone about forward: uniform over the cap's area.
    const float spread = std::clamp(spreadAngle, 0.0f, 180.0f) * kDeg2Rad;
    const float cosMax = std::cos(spread);
    // The cosine is drawn evenly between cosMax and 1: with a 90 degree spread, a draw of 0.5
    // gives 0.5, which is 60 degrees off forward.
    const float cosT = 1.0f - NextRandom() * (1.0f - cosMax);
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float phi = NextRandom() * 2.0f * kPi;
    const Vec3 local{sinT * std::cos(phi), sinT * std::sin(phi), cosT};
    const SceneObject& o = Transform();
    Live& p = _pool[static_cast<size_t>(_count++)];
    p.position = o.Position();
    p.velocity = o.TransformDirection(local) * startSpeed;
    p.age = 0;
    p.lifetime = std::max(startLifetime, 1e-4f);
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    const Vec3 pull = Physics::Gravity() * (gravityModifier * dt);
    for (int i = 0; i < _count;) {
        Live& p = _pool[static_cast<size_t>(i)];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // Order does not matter to the drawing: the last one takes the dead one's place.
            p = _pool[static_cast<size_t>(--_count)];
            // The index stays put, so the particle moved into this place is aged in this step as
            // well.
            continue;
        }
        p.velocity += pull;
        p.position += p.velocity * dt;
        ++i;
    }
    // A stopped system emits nothing, but its live particles have already moved on above.
    if (!_playing) return;
    const float before = _time;
    _time += dt;
    const float cycle = std::max(duration, 1e-4f);
    for (const ParticleBurst& b : bursts)
        if (b.time > before && b.time <= _time && b.time <= cycle) Emit(b.count);
    _emitDebt += emissionRate * dt;
    // The fraction carries over: at 50 per second and 0.016 s steps, the debt is 0.8, then 1.6,
    // which emits one and keeps 0.6.
    const int owed = static_cast<int>(_emitDebt);
    _emitDebt -= static_cast<float>(owed);
    Emit(owed);
    if (_time >= cycle) {
        if (looping) {
            // Time past the cycle's end carries into the next one, and bursts it already covers go
            // out now, including those at time 0.
            _time = std::fmod(_time, cycle);
            for (const ParticleBurst& b : bursts)
                if (b.time <= _time) Emit(b.count);
        } else {
            _playing = false;
        }
    }
}

ParticleView ParticleSystem::Particle(int i) const {
    if (_count == 0) return {};
    // An index out of range gives the nearest live particle.
    const Live& p = _pool[static_cast<size_t>(std::clamp(i, 0, std::max(0, _count - 1)))];
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    return {p.position, startSize + (endSize - startSize) * t, Color::Lerp(startColor, endColor, t)};
}

}  // namespace hp
