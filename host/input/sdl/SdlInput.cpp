/*
 * Turns SDL events into keys, pointer, touches and named axes, one Sample call at a time. Handle
 * writes keys, pointer, mouse buttons and touches to the InputState at once, and also remembers
 * held keys, mouse travel, wheel and pad state. ApplyBindings must follow the events: it sums that
 * remembered state per bound name in a scratch list, compares the sums with those last written and
 * passes on the differences. Window events change the pause flags and the screen size.
 * WaitWhilePaused has no InputState, so it leaves a flag that makes the next Sample release keys
 * and mouse buttons first.
 */
#include "host/input/sdl/SdlInput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "host/input/InputState.h"
#include "host/input/KeyNames.h"
#include "host/input/sdl/SdlBindings.h"
#include "platform/Device.h"
#include "platform/Rendering.h"

namespace hp {
namespace {

// SDL's key names, lower-cased, are mostly ours; these differ.
int KeyIndex(SDL_Keycode sym) {
    // Caps Lock shows why these are listed: SDL calls it "CapsLock", which lower-cases to
    // "capslock" and not "caps lock". A result below zero means the key has no name here, and
    // Handle drops it.
    switch (sym) {
        case SDLK_LGUI:
            return KeyNames::Find("left cmd");
        case SDLK_RGUI:
            return KeyNames::Find("right cmd");
        case SDLK_CAPSLOCK:
            return KeyNames::Find("caps lock");
        case SDLK_NUMLOCKCLEAR:
            return KeyNames::Find("numlock");
        case SDLK_SCROLLLOCK:
            return KeyNames::Find("scroll lock");
        case SDLK_PRINTSCREEN:
            return KeyNames::Find("print screen");
        case SDLK_APPLICATION:
            return KeyNames::Find("menu");
        // The main Enter key arrives as SDL's "Return", so the keypad's takes the name "enter" and
        // the two stay apart.
        case SDLK_KP_ENTER:
            return KeyNames::Find("enter");
        case SDLK_KP_PERIOD:
            return KeyNames::Find("[.]");
        case SDLK_KP_DIVIDE:
            return KeyNames::Find("[/]");
        case SDLK_KP_MULTIPLY:
            return KeyNames::Find("[*]");
        case SDLK_KP_MINUS:
            return KeyNames::Find("[-]");
        case SDLK_KP_PLUS:
            return KeyNames::Find("[+]");
        case SDLK_KP_EQUALS:
            return KeyNames::Find("[=]");
        default:
            break;
    }
    // SDL numbers keypad 1 to 9 in a row with 0 after 9, so 0 needs its own line below. Keypad 7
    // gives '1' + 6, so "[7]".
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return KeyNames::Find(std::string("[") + char('1' + (sym - SDLK_KP_1)) + "]");
    if (sym == SDLK_KP_0) return KeyNames::Find("[0]");
    std::string name = SDL_GetKeyName(sym);
    // tolower is undefined for negative values, and a plain char may be negative in a UTF-8 key
    // name, hence the unsigned cast.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return KeyNames::Find(name);
}

}  // namespace

SdlInput::SdlInput(void* window) : _window(window) {
    // SDL counts subsystem starts, so this one is paired with the quit in the destructor, with the
    // same flags.
    SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

SdlInput::~SdlInput() {
    // Controllers are closed before their subsystem stops. Pads known only from their events have
    // a null handle and nothing to close.
    for (Pad& p : _pads)
        if (p.handle) SDL_GameControllerClose(static_cast<SDL_GameController*>(p.handle));
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

// Scales window units to screen pixels, which differ on high-density displays. With an 800x600
// window and a 1600x1200 screen, (100, 50) becomes (200, 1100). Without a window both sizes are
// equal and only y is flipped.
Vec2 SdlInput::ToScreen(float x, float y) const {
    int w = Screen::Width(), h = Screen::Height();
    if (_window) SDL_GetWindowSize(static_cast<SDL_Window*>(_window), &w, &h);
    const float sx = static_cast<float>(Screen::Width()) / static_cast<float>(std::max(w, 1));
    const float sy = static_cast<float>(Screen::Height()) / static_cast<float>(std::max(h, 1));
    // Window y runs down; the screen's runs up from the bottom.
    return {x * sx, static_cast<float>(Screen::Height()) - y * sy};
}

// The pointer goes into _pads, so adding or removing a pad makes it stale; use it before either
// happens.
SdlInput::Pad* SdlInput::FindPad(int32_t id) {
    for (Pad& p : _pads)
        if (p.id == id) return &p;
    return nullptr;
}

void SdlInput::HandleWindow(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        Device::Quit();
        return;
    }
    if (e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            _minimised = true;
            break;
        // Maximising straight from the minimised state also ends it. Focus is tracked apart from
        // this, so the game stays paused until both are right.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            _minimised = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            _focused = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            _focused = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (_window) {
                int w, h;
                // Asks for the size in pixels, not in window units; ToScreen makes up the
                // difference between the two.
                SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(_window), &w, &h);
                Screen::SetResolution(w, h);
            }
            break;
        default:
            break;
    }
}

void SdlInput::Handle(const SDL_Event& e, InputState& s) {
    switch (e.type) {
        case SDL_QUIT:
        case SDL_WINDOWEVENT:
            HandleWindow(e);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) break;
            const int k = KeyIndex(e.key.keysym.sym);
            if (k < 0) break;
            const bool down = e.type == SDL_KEYDOWN;
            s.SetKey(k, down);
            // Erasing first keeps a key in the list at most once, even if two presses come without
            // a release between them, so one release is enough to clear it.
            std::erase(_heldKeys, k);
            if (down) _heldKeys.push_back(k);
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches come as fingers
            s.SetMousePosition(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            // Several motions may arrive in one frame, so they add up until ApplyBindings takes
            // them. Moves of 3 and 4 pixels give 7, a look value of 0.7. The y is subtracted
            // because window y runs down.
            _mouseMove.x += static_cast<float>(e.motion.xrel);
            _mouseMove.y -= static_cast<float>(e.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            const int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                          : e.button.button == SDL_BUTTON_RIGHT  ? 1
                          : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                 : -1;
            if (b < 0) break;
            s.SetMousePosition(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            _mouse[b] = e.type == SDL_MOUSEBUTTONDOWN;
            s.SetMouseButton(b, _mouse[b]);
            break;
        }
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            _wheel += e.wheel.preciseY;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
            // SDL gives finger positions as 0..1 fractions, so ToScreen is not used. On a
            // 1600x1200 screen, (0.25, 0.25) becomes (400, 900).
            const Vec2 at{e.tfinger.x * w, (1.0f - e.tfinger.y) * h};
            const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                              : TouchPhase::Moved;
            s.TouchEvent(static_cast<int>(e.tfinger.fingerId), phase, at);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (!FindPad(e.cdevice.which)) {
                // Added events name a device index; the rest name the joystick's instance id.
                SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
                const int32_t id =
                    gc ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc)) : e.cdevice.which;
                if (!FindPad(id)) _pads.push_back(Pad{id, gc});
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // The predicate runs once for each pad, so closing the controller inside it closes
            // that handle once.
            std::erase_if(_pads, [&](Pad& p) {
                if (p.id != e.cdevice.which) return false;
                if (p.handle) SDL_GameControllerClose(static_cast<SDL_GameController*>(p.handle));
                return true;
            });
            break;
        case SDL_CONTROLLERAXISMOTION: {
            Pad* p = FindPad(e.caxis.which);
            // A pad that was never announced still works: it gets a record without a handle on its
            // first event.
            if (!p) p = &_pads.emplace_back(Pad{e.caxis.which, nullptr});
            // The bound matches the axes array. SDL's lowest value, -32768, would come out just
            // below -1, so it is held there.
            if (e.caxis.axis < 6)
                p->axes[e.caxis.axis] = std::max(-1.0f, static_cast<float>(e.caxis.value) / 32767.0f);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* p = FindPad(e.cbutton.which);
            if (!p) p = &_pads.emplace_back(Pad{e.cbutton.which, nullptr});
            if (e.cbutton.button < 21) p->buttons[e.cbutton.button] = e.type == SDL_CONTROLLERBUTTONDOWN;
            break;
        }
        default:
            break;
    }
}

// Adds to the name's sum, so sources share an axis: keys for +1 and -1 held together give 0.
void SdlInput::SetAxisValue(std::string_view name, float v, bool unbounded, InputState& s) {
    for (auto& [n, value] : _scratch)
        if (n == name) {
            // Sticks and keys stay within -1..1; looking by mouse may turn faster.
            value = unbounded ? value + v : std::clamp(value + v, -1.0f, 1.0f);
            return;
        }
    _scratch.emplace_back(name, v);
}

void SdlInput::ApplyBindings(InputState& s) {
    // Every bound name starts at zero, then each source adds what it holds.
    _scratch.clear();
    auto held = [&](const char* key) {
        return std::find(_heldKeys.begin(), _heldKeys.end(), KeyNames::Find(key)) != _heldKeys.end();
    };
    // Keys that are up still add zero. That puts the name in the scratch list, and without it a
    // release would never be compared with _last and written. An axisValue of 0 marks a button,
    // which counts as 1 while held.
    for (const KeyBinding& b : SdlBindings::Keys())
        SetAxisValue(b.name, held(b.key) ? (b.axisValue != 0 ? b.axisValue : 1.0f) : 0.0f, false, s);
    for (const auto& [button, name] : SdlBindings::MouseButtons())
        SetAxisValue(name, _mouse[button] ? 1.0f : 0.0f, false, s);
    for (const PadButtonBinding& b : SdlBindings::PadButtons()) {
        bool any = false;
        for (const Pad& p : _pads) any = any || p.buttons[b.button];
        if (b.name) SetAxisValue(b.name, any ? 1.0f : 0.0f, false, s);
        if (b.key) {
            const int k = KeyNames::Find(b.key);
            // The pad's key goes with the pad's button only while the keyboard does not hold it.
            if (any != s.Key(k) && std::find(_heldKeys.begin(), _heldKeys.end(), k) == _heldKeys.end())
                s.SetKey(k, any);
        }
    }
    for (const PadAxisBinding& b : SdlBindings::PadAxes()) {
        float v = 0;
        // With a threshold the axis acts as a button: one pad reaching it gives 1. Otherwise tilts
        // beyond the dead zone are summed over the pads, unscaled by the zone: 0.14 adds nothing,
        // 0.16 adds 0.16 times the scale.
        for (const Pad& p : _pads) {
            const float raw = p.axes[b.axis];
            if (b.threshold > 0) {
                if (raw >= b.threshold) v = 1;
            } else if (std::fabs(raw) > SdlBindings::kStickDeadZone) {
                v += raw * b.scale;
            }
        }
        SetAxisValue(b.name, v, false, s);
    }
    // Mouse look: this frame's movement only.
    SetAxisValue("CnMouse X", _mouseMove.x * SdlBindings::kMouseLookPerPixel, true, s);
    SetAxisValue("CnMouse Y", _mouseMove.y * SdlBindings::kMouseLookPerPixel, true, s);
    SetAxisValue("Mouse ScrollWheel", _wheel, false, s);
    // Travel and wheel are amounts per frame, so they are emptied once used; otherwise the view
    // would go on turning with the mouse at rest.
    _mouseMove = {};
    _wheel = 0;

    // Only what changed is written, so the on-screen controls and a replayed timeline keep
    // what they set while the devices rest.
    for (const auto& [name, value] : _scratch) {
        // Named again: clang 14 cannot capture a structured binding in a lambda.
        const std::string_view key = name;
        auto it = std::find_if(_last.begin(), _last.end(), [&](const Last& l) { return l.name == key; });
        // A name not written before counts as 0, so a resting control causes no write and no
        // entry.
        const float before = it == _last.end() ? 0.0f : it->value;
        if (value == before) continue;
        if (it == _last.end()) it = _last.insert(_last.end(), Last{std::string(name), 0});
        it->value = value;
        // A negative axis value counts as a pressed button too.
        s.SetButton(name, value != 0);
        s.SetAxis(name, value);
    }
}

void SdlInput::Sample(uint64_t, double, InputState& s) {
    // Runs before the queue is read, so that a press waiting there survives the release.
    if (_releaseAll) {
        _releaseAll = false;
        for (int k = 0; k < KeyNames::Count(); ++k) s.SetKey(k, false);
        for (int b = 0; b < 3; ++b) s.SetMouseButton(b, false);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e, s);
    ApplyBindings(s);
}

void SdlInput::WaitWhilePaused(int ms) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) {
        // The wait has already taken the first event off the queue, so it is handled before
        // polling for more.
        do { HandleWindow(e); } while (SDL_PollEvent(&e));
    }
    // Keys let go while away would otherwise stay held.
    _heldKeys.clear();
    for (bool& m : _mouse) m = false;
    _mouseMove = {};
    _releaseAll = true;
}

}  // namespace hp
