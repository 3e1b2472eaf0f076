#pragma once
// The game's window: SDL2 with an OpenGL ES 3.0 context (desktop GL 3.3 core where ES is
// missing), vsync on. Its events are read by the SDL input backend.

#include <memory>
#include <string>

#include "host/render/gl/GlContext.h"

struct SDL_Window;

namespace hp::gl {

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string title = "Harbor Patrol";
};

class SdlWindow : public GlContext {
public:
    // None, with the reason in `error`, when there is no display or no usable GL.
    static std::unique_ptr<SdlWindow> Open(const WindowOptions& opts, std::string* error);
    ~SdlWindow() override;

    bool Desktop() const override { return _desktop; }
    void DrawableSize(int& width, int& height) const override;
    void Swap() override;
    SDL_Window* Handle() const { return _window; }
    void* GlContextHandle() const { return _context; }

private:
    SdlWindow() = default;
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _desktop = false;
};

}  // namespace hp::gl
