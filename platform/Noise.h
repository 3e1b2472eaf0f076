#pragma once
// Smooth noise for things that should wander without repeating (a hand-held camera's sway).

namespace hp {

struct Noise {
    // Two-dimensional Perlin noise: a smooth value of about 0 to 1 (0.5 on whole-number points)
    // that changes gently as (x, y) moves.
    static float Perlin(float x, float y);
};

}  // namespace hp
