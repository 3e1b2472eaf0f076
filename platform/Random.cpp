/*
 * Every draw comes from one shared Mersenne Twister, so the same seed and order of calls repeat a
 * run, and an added draw shifts later results.
 */
#include "platform/Random.h"

#include <random>

namespace hp {
namespace {
std::mt19937& Gen() {
    static std::mt19937 g(12345u);
    return g;
}
}  // namespace

void Random::InitState(uint32_t seed) { Gen().seed(seed); }

float Random::Value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(Gen()); }

float Random::Range(float min, float max) {
    if (max <= min) return min;
    return min + (max - min) * Value();
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // The distribution includes both ends, hence max - 1: Range(0, 3) gives 0, 1 or 2.
    return std::uniform_int_distribution<int>(min, max - 1)(Gen());
}

Vec3 Random::InsideUnitSphere() {
    // Points of the cube outside the sphere are redrawn, which keeps the spread even.
    while (true) {
        Vec3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.SqrMagnitude() <= 1.0f) return v;
    }
}

Vec3 Random::OnUnitSphere() {
    while (true) {
        Vec3 v = InsideUnitSphere();
        // A vector of length 0.01 or less is redrawn, as its direction is poorly defined.
        if (v.SqrMagnitude() > 1e-4f) return v.Normalized();
    }
}

Vec2 Random::InsideUnitCircle() {
    while (true) {
        Vec2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.x * v.x + v.y * v.y <= 1.0f) return v;
    }
}

}  // namespace hp
