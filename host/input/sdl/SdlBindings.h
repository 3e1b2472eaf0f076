#pragma once
// The one table of what the keyboard, the mouse and a game controller press: the named
// buttons and axes the scripts read (README "Controls" shows it as a picture).

#include <string_view>
#include <vector>

namespace hp {

struct KeyBinding {
    const char* key;      // a key name (KeyNames), as SDL's key is turned into one
    const char* name;     // the button or axis it drives
    float axisValue = 0;  // 0: a button; else the axis value while held
};

struct PadButtonBinding {
    int button;  // SDL_GameControllerButton
    const char* name;
    const char* key = nullptr;  // also holds this key (Esc for the pause menu)
};

struct PadAxisBinding {
    int axis;          // SDL_GameControllerAxis
    const char* name;  // an axis, or a button when `threshold` > 0
    float scale = 1;   // stick to axis (y is flipped: up is +1)
    float threshold = 0;
};

struct SdlBindings {
    static const std::vector<KeyBinding>& Keys();
    // Mouse buttons (0 left, 1 right, 2 middle) to named buttons.
    static const std::vector<std::pair<int, const char*>>& MouseButtons();
    static const std::vector<PadButtonBinding>& PadButtons();
    static const std::vector<PadAxisBinding>& PadAxes();
    static constexpr float kMouseLookPerPixel = 0.1f;  // "CnMouse X/Y" per pixel, as the look pad
    static constexpr float kStickLookPerFrame = 1.5f;  // "CnMouse X/Y" at full right-stick tilt
    static constexpr float kStickDeadZone = 0.15f;
};

}  // namespace hp
