#pragma once
// The game's random numbers: one generator, seeded by --seed so headless runs repeat.

#include <cstdint>

#include "platform/Math.h"

namespace hp {

struct Random {
    static void InitState(uint32_t seed);
    static float Value();                      // 0..1 inclusive
    static float Range(float min, float max);  // min..max inclusive
    static int Range(int min, int max);        // min..max-1 (min when max <= min)
    static Vec3 InsideUnitSphere();
    static Vec3 OnUnitSphere();
    static Vec2 InsideUnitCircle();
};

}  // namespace hp
