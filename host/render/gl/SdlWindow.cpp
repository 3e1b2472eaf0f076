/*
 * Opens a window with a current OpenGL context through SDL and owns both until the destructor
 * runs. Open looks for a display, starts SDL's video and event subsystems, then tries up to two GL
 * profiles. It returns an object only when window and context both exist, so the other methods use
 * them without a check. Once the object is made, an early return leaves the cleanup to its
 * destructor, which also gives back the subsystems.
 */
#include "host/render/gl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "host/render/gl/GlDriver.h"

namespace hp::gl {

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& opts, std::string* error) {
    // Without a display SDL falls back to drivers that draw nowhere; a player would see nothing.
    const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        if (error) *error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // The name can be null, and a std::string must not be built from a null pointer.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        // No SdlWindow exists yet to do this in its destructor, so the init above is balanced by
        // hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (error) *error = "no display to show a window on";
        return nullptr;
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (opts.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // OpenGL ES 3.0 first, as on the phones the game was made for; then desktop GL 3.3 core.
    for (int attempt = 0; attempt < 2 && !w->_context; ++attempt) {
        const bool desktop = attempt == 1;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            desktop ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, desktop ? 3 : 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // SDL applies the GL attributes when a window is created, so the second profile needs a
        // new window, not just a new context.
        if (w->_window) SDL_DestroyWindow(w->_window);
        w->_window = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      opts.width, opts.height, flags);
        if (!w->_window) break;
        w->_context = SDL_GL_CreateContext(w->_window);
        if (w->_context) KeepGlDriverLoaded();
        w->_desktop = desktop;
    }
    if (!w->_window || !w->_context) {
        // The text is copied before w is destroyed, as the SDL calls of its destructor may change
        // the last error.
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->_window, static_cast<SDL_GLContext>(w->_context));
    SDL_GL_SetSwapInterval(1);
    return w;
}

SdlWindow::~SdlWindow() {
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The size is in pixels, which on a high-DPI display can exceed the window's own size: 1280 by 720
// at a scale of 2 gives 2560 by 1440.
void SdlWindow::DrawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(_window, &width, &height);
}

void SdlWindow::Swap() { SDL_GL_SwapWindow(_window); }

}  // namespace hp::gl
