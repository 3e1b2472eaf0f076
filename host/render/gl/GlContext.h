#pragma once
// Where GL draws: a window (SDL2) or an offscreen framebuffer on EGL's surfaceless platform,
// for pictures without a display.

#include <memory>
#include <string>

namespace hp::gl {

class GlContext {
public:
    virtual ~GlContext() = default;
    // A desktop GL 3.3 core context rather than GL ES 3.0 (the shader version differs).
    virtual bool Desktop() const = 0;
    // The size drawn into, in pixels.
    virtual void DrawableSize(int& width, int& height) const = 0;
    // The framebuffer a frame is drawn into (0: the window's own).
    virtual unsigned Framebuffer() const { return 0; }
    // Shows the drawn frame (a window swaps; offscreen does nothing).
    virtual void Swap() {}
};

// An offscreen GL ES 3 context of the given size. None, with the reason in `error`, where EGL
// cannot make one.
std::unique_ptr<GlContext> CreateOffscreenContext(int width, int height, std::string* error);

}  // namespace hp::gl
