#pragma once
// The immediate-mode GUI pass: scripts draw from their OnGUI hook, every frame, in pixels from
// the top left of the screen with y downwards (unlike the rest of the interface).
//
//   Color saved = GUI::color;
//   GUI::color = Color(1, 1, 1, alpha);
//   GUI::DrawTexture(Rect{x, y, size, size}, crosshair);
//   GUI::color = saved;

#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Rendering.h"

namespace hp {

struct GuiDrawCall {
    Rect rect;  // pixels from the top left, y down
    std::string texture;
    Color color;
};

struct GUI {
    // The tint of what is drawn next. White at the start of every GUI pass.
    inline static Color color = Color::White();

    static void DrawTexture(Rect position, const Texture& texture);
    static void DrawTexture(Rect position, std::string_view textureName);

    // What was drawn in the current frame's GUI pass, in order (the backend draws these; tests
    // read them).
    static const std::vector<GuiDrawCall>& DrawCalls();
    // Starts a frame's pass: no draw calls yet, colour white. Called by the host.
    static void BeginPass();
};

}  // namespace hp
