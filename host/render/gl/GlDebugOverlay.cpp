/*
 * Toggles two debug switches from the keys and, while the panel is on, draws one Dear ImGui window
 * of frame times, draw counts and allocations. The constructor sets up ImGui and then its SDL2 and
 * OpenGL3 backends, and the destructor takes them down in reverse; both need the GL context to be
 * current. Frame reads the keys and the allocation counter even while the panel is hidden, and
 * then leaves before an ImGui frame is begun.
 */
#include "host/render/gl/GlDebugOverlay.h"

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "host/input/InputState.h"
#include "host/input/KeyNames.h"
#include "host/render/gl/GlApi.h"
#include "host/render/gl/GlScene.h"
#include "host/scene/Runtime.h"
#include "platform/DebugDraw.h"

namespace hp::gl {
namespace {
// Shared by all overlays; while it is null the panel prints that allocations are not counted.
uint64_t (*g_allocs)() = nullptr;
}

void GlDebugOverlay::SetAllocationCounter(uint64_t (*counter)()) { g_allocs = counter; }

GlDebugOverlay::GlDebugOverlay(SDL_Window* window, bool desktop) : _window(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing written next to the game
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
    ImGui_ImplOpenGL3_Init(desktop ? "#version 330 core" : "#version 300 es");
}

GlDebugOverlay::~GlDebugOverlay() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void GlDebugOverlay::Frame(const Runtime& rt, const FrameStats& stats, int width, int height) {
    const InputState& in = InputState::Get();
    static const int f3 = KeyNames::Find("f3"), f4 = KeyNames::Find("f4");
    if (in.KeyDown(f3)) _stats = !_stats;
    if (in.KeyDown(f4)) {
        _shapes = !_shapes;
        DebugDraw::SetOn(_shapes);
    }
    // The counter is taken as a running total, so the difference from the last call is one frame's
    // share: 1500 after 1200 gives 300. It is read before the early return, so a panel switched on
    // later does not show all that was allocated while it was hidden.
    const uint64_t allocs = g_allocs ? g_allocs() : 0;
    const uint64_t thisFrame = allocs - _lastAllocs;
    _lastAllocs = allocs;
    if (!_stats) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin(
        "Frame", nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs);
    const Runtime::FrameTimes& t = rt.LastFrameTimes();
    // Times are in seconds, hence the 1e3. A delta of zero shows 0 fps instead of dividing by it.
    ImGui::Text("frame %llu   %.2f ms (%.0f fps)", static_cast<unsigned long long>(rt.FrameCount()),
                t.total * 1e3, rt.UnscaledDeltaTime() > 0 ? 1.0 / rt.UnscaledDeltaTime() : 0.0);
    ImGui::Text("input    %6.2f ms", t.input * 1e3);
    ImGui::Text("physics  %6.2f ms", t.physics * 1e3);
    ImGui::Text("scripts  %6.2f ms", t.scripts * 1e3);
    ImGui::Text("AI       %6.2f ms", t.ai * 1e3);
    ImGui::Text("drawing  %6.2f ms", t.drawing * 1e3);
    ImGui::Text("draw calls %d, triangles %ld", stats.drawCalls, stats.triangles);
    if (g_allocs)
        ImGui::Text("allocations this frame %llu", static_cast<unsigned long long>(thisFrame));
    else
        ImGui::Text("allocations not counted in this build (sanitizers)");
    ImGui::Text("F4: colliders, paths, AI lines %s", _shapes ? "on" : "off");
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace hp::gl
