#pragma once
// The window's debug overlay: F3 shows where the frame's time goes (input, physics, scripts
// with the fighters' AI, drawing), draw calls, triangles and heap allocations this frame;
// F4 draws the colliders' boxes, the walkers' paths and the lines game code records
// (DebugDraw: fighters' sight rays, covers). Drawn with Dear ImGui.

#include <cstdint>

struct SDL_Window;

namespace hp {
class Runtime;
}

namespace hp::gl {

struct FrameStats;

class GlDebugOverlay {
public:
    GlDebugOverlay(SDL_Window* window, bool desktop);
    ~GlDebugOverlay();
    // Reads F3 and F4 (pressed this frame) and draws the panel when it is on.
    void Frame(const Runtime& rt, const FrameStats& stats, int width, int height);
    bool Stats() const { return _stats; }
    bool Shapes() const { return _shapes; }

    // The executable may count heap allocations; the panel shows them when it does.
    static void SetAllocationCounter(uint64_t (*counter)());

private:
    SDL_Window* _window;
    bool _stats = false, _shapes = false;
    uint64_t _lastAllocs = 0;
};

}  // namespace hp::gl
