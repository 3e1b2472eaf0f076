// SDL2 is opened when a window or its input first calls it, not linked: its display and sound
// libraries (X11, Wayland, PulseAudio, ALSA, D-Bus: forty-odd) cost every process several
// milliseconds to map and relocate, and headless runs never use them. Each SDL function the game
// (and imgui's SDL backend) calls is defined here and forwards to the library's own. Without the
// library a call fails as SDL's would (SDL_InitSubSystem returns -1) and SDL_GetError says why.
#include <SDL2/SDL.h>

#include "host/OpenedLibrary.h"

namespace {

// The function-local static is built once, on the first call, even if several threads arrive
// together. Keeping it inside a function rather than at namespace scope is what delays the opening
// until SDL is needed; the forwarders and SDL_GetError share this one object.
const hp::OpenedLibrary& Library() {
    static const hp::OpenedLibrary lib("libSDL2-2.0.so.0", "SDL2");
    return lib;
}

}  // namespace

// Parameters and arguments come in their own parentheses so that their commas do not split them
// into further macro arguments. The second list must name the parameters in the order of the
// first. Each signature has to agree with the one SDL.h declares, and an SDL function newly used
// by the game needs an entry here, because SDL itself is not linked.
#define HP_SDL(ret, name, params, args, fallback) \
    HP_FORWARD(Library(), SDLCALL, ret, name, params, args, fallback)
// The last argument is what the caller gets without the library, chosen to match SDL's own way of
// reporting: -1 or a null pointer for a failure, 0 from SDL_PollEvent and SDL_WaitEventTimeout for
// no event. An empty pair of braces gives the return type's zero value, such as no buttons held,
// and void() is an expression of type void, which lets functions without a result use the same
// macro.
HP_SDL(int, SDL_CaptureMouse, (SDL_bool enabled), (enabled), -1)
HP_SDL(SDL_Cursor*, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id), nullptr)
HP_SDL(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
       (title, x, y, w, h, flags), nullptr)
HP_SDL(void, SDL_DestroyWindow, (SDL_Window * window), (window), void())
HP_SDL(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor), void())
HP_SDL(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window), nullptr)
HP_SDL(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context), void())
HP_SDL(SDL_GLContext, SDL_GL_GetCurrentContext, (void), (), nullptr)
HP_SDL(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h), void())
HP_SDL(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context), -1)
HP_SDL(void, SDL_GL_ResetAttributes, (void), (), void())
HP_SDL(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), -1)
HP_SDL(int, SDL_GL_SetSwapInterval, (int interval), (interval), -1)
HP_SDL(void, SDL_GL_SwapWindow, (SDL_Window * window), (window), void())
HP_SDL(void, SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller), void())
HP_SDL(Sint16, SDL_GameControllerGetAxis, (SDL_GameController * gamecontroller, SDL_GameControllerAxis axis),
       (gamecontroller, axis), {})
HP_SDL(Uint8, SDL_GameControllerGetButton,
       (SDL_GameController * gamecontroller, SDL_GameControllerButton button), (gamecontroller, button), {})
HP_SDL(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController * gamecontroller), (gamecontroller),
       nullptr)
HP_SDL(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index), nullptr)
HP_SDL(char*, SDL_GetClipboardText, (void), (), nullptr)
HP_SDL(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)
HP_SDL(Uint32, SDL_GetGlobalMouseState, (int* x, int* y), (x, y), {})
HP_SDL(const char*, SDL_GetKeyName, (SDL_Keycode key), (key), "")
HP_SDL(SDL_Window*, SDL_GetKeyboardFocus, (void), (), nullptr)
HP_SDL(SDL_Keymod, SDL_GetModState, (void), (), {})
HP_SDL(SDL_Window*, SDL_GetMouseFocus, (void), (), nullptr)
HP_SDL(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y), {})
HP_SDL(Uint64, SDL_GetPerformanceCounter, (void), (), {})
HP_SDL(Uint64, SDL_GetPerformanceFrequency, (void), (), {})
HP_SDL(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), {})
HP_SDL(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y), void())
HP_SDL(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h), void())
HP_SDL(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
HP_SDL(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick * joystick), (joystick), {})
HP_SDL(int, SDL_PollEvent, (SDL_Event * event), (event), 0)
HP_SDL(int, SDL_PushEvent, (SDL_Event * event), (event), -1)
HP_SDL(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())
HP_SDL(int, SDL_SetClipboardText, (const char* text), (text), -1)
HP_SDL(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor), void())
HP_SDL(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)
HP_SDL(int, SDL_ShowCursor, (int toggle), (toggle), -1)
HP_SDL(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)
HP_SDL(void, SDL_WarpMouseInWindow, (SDL_Window * window, int x, int y), (window, x, y), void())
HP_SDL(void, SDL_free, (void* mem), (mem), void())
#undef HP_SDL

extern "C" const char* SDLCALL SDL_GetError(void) {
    // Written out by hand because its fallback is not a constant: it depends on why the library
    // could not be used. The lookup runs once and its result is kept, null included. Naming the
    // function inside decltype only takes its type, calling convention included, and does not call
    // it.
    static const auto real = Library().Resolve<decltype(&SDL_GetError)>("SDL_GetError");
    if (real) return real();
    const char* failure = Library().Failure();
    // Failure may return null when it has no reason to give; callers put this result straight into
    // log text, so a null pointer must not reach them.
    return failure ? failure : "";
}
