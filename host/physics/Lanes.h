#pragma once
// Four floats (or ints) side by side, and the few operations on them that the query walks share:
// the compiler makes each one or two SSE instructions.

namespace hp {

struct Lanes {
    using V4 = float __attribute__((vector_size(16)));
    using V4i = int __attribute__((vector_size(16)));

    static V4 Splat(float v) { return V4{} + v; }
    static V4 Min(V4 a, V4 b) { return a < b ? a : b; }
    static V4 Max(V4 a, V4 b) { return a > b ? a : b; }
    static V4 Abs(V4 a) { return reinterpret_cast<V4>(reinterpret_cast<V4i>(a) & 0x7fffffff); }
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    // One bit per lane that holds.
    static int Bits(V4i m) {
#if defined(__SSE__)
        return __builtin_ia32_movmskps(reinterpret_cast<V4>(m));
#else
        return (m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8);
#endif
    }
};

}  // namespace hp
