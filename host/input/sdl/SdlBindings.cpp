/*
 * Fixed tables that tie keys, mouse buttons and game controller inputs to the names of on-screen
 * buttons and axes. Each is built on the first call and returned by reference. One input can stand
 * in several rows and one name can have several inputs, so a lookup must go through the whole
 * table rather than stop at the first match.
 */
#include "host/input/sdl/SdlBindings.h"

#include <SDL2/SDL.h>

namespace hp {

// "w" appears twice: with "Vertical" and 1, and with "Up" and no number. Opposite keys such as "w"
// and "s" share an axis name with opposite signs.
const std::vector<KeyBinding>& SdlBindings::Keys() {
    static const std::vector<KeyBinding> t = {
        {"w", "Vertical", 1},
        {"up", "Vertical", 1},
        {"s", "Vertical", -1},
        {"down", "Vertical", -1},
        {"a", "Horizontal", -1},
        {"left", "Horizontal", -1},
        {"d", "Horizontal", 1},
        {"right", "Horizontal", 1},
        {"w", "Up"},
        {"up", "Up"},
        {"s", "Down"},
        {"down", "Down"},
        {"a", "Left"},
        {"left", "Left"},
        {"d", "Right"},
        {"right", "Right"},
        {"r", "Reload"},
        {"c", "Crouch"},
        {"left ctrl", "Crouch"},
        {"e", "GetInOutCar"},
        {"f", "GetInOutCar"},
        {"space", "VehicleFire"},
        {"q", "Aim"},
        {"left shift", "Zoom"},
    };
    return t;
}

const std::vector<std::pair<int, const char*>>& SdlBindings::MouseButtons() {
    static const std::vector<std::pair<int, const char*>> t = {
        {0, "Fire"}, {0, "VehicleFire"}, {1, "Aim"}, {1, "Zoom"}};
    return t;
}

// The START row has a null name and gives "escape" instead, so code that reads the rows has to
// test the name before using it.
const std::vector<PadButtonBinding>& SdlBindings::PadButtons() {
    static const std::vector<PadButtonBinding> t = {
        {SDL_CONTROLLER_BUTTON_A, "GetInOutCar"},      {SDL_CONTROLLER_BUTTON_B, "Crouch"},
        {SDL_CONTROLLER_BUTTON_X, "Reload"},           {SDL_CONTROLLER_BUTTON_Y, "Aim"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Zoom"}, {SDL_CONTROLLER_BUTTON_DPAD_UP, "Up"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Down"},     {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Left"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Right"},   {SDL_CONTROLLER_BUTTON_START, nullptr, "escape"},
    };
    return t;
}

// SDL's stick Y axes grow downwards, hence the minus signs: the left stick pushed fully up reads
// about -1 once scaled, and times -1 that gives 1, the same sign as "w".
const std::vector<PadAxisBinding>& SdlBindings::PadAxes() {
    static const std::vector<PadAxisBinding> t = {
        {SDL_CONTROLLER_AXIS_LEFTX, "Horizontal", 1},
        {SDL_CONTROLLER_AXIS_LEFTY, "Vertical", -1},
        {SDL_CONTROLLER_AXIS_RIGHTX, "CnMouse X", kStickLookPerFrame},
        {SDL_CONTROLLER_AXIS_RIGHTY, "CnMouse Y", -kStickLookPerFrame},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, "Fire", 1, 0.5f},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, "VehicleFire", 1, 0.5f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, "Aim", 1, 0.5f},
    };
    return t;
}

}  // namespace hp
