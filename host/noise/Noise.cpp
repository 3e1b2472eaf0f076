#include "platform/Noise.h"

#include <stb_perlin.h>

#include <algorithm>

namespace hp {

float Noise::Perlin(float x, float y) {
    // stb gives about -1..1 on a 256-cell lattice that repeats; the game wants about 0..1.
    const float n = stb_perlin_noise3(x, y, 0.0f, 0, 0, 0);
    return std::clamp(0.5f + 0.5f * n, 0.0f, 1.0f);
}

}  // namespace hp
