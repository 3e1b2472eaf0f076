#pragma once
// Keyboard, mouse, game controllers and touch through SDL2, turned into the keys, pointer,
// touches and the named buttons and axes of the bindings table (SdlBindings). Also watches the
// window: its close button quits, minimising or losing focus pauses, a new size re-lays the
// interface.

#include <cstdint>
#include <string>
#include <vector>

#include "host/input/InputBackend.h"
#include "platform/Math.h"

union SDL_Event;

namespace hp {

class SdlInput : public InputBackend {
public:
    // `window`: an SDL_Window* whose size maps mouse and touch positions (none: the screen size).
    explicit SdlInput(void* window = nullptr);
    ~SdlInput() override;
    void Sample(uint64_t frame, double realTime, InputState& state) override;
    // One event, as Sample reads them from SDL's queue (tests feed their own).
    void Handle(const SDL_Event& e, InputState& state);
    // After the frame's events: writes the bound buttons and axes that changed.
    void ApplyBindings(InputState& state);

    // Minimised or without focus: the game holds still.
    bool Paused() const { return _minimised || !_focused; }
    // While paused: reads window events only, dropping input, and waits up to `ms` for one.
    void WaitWhilePaused(int ms);

private:
    struct Pad {
        int32_t id;
        void* handle;
        float axes[6] = {};
        bool buttons[21] = {};
    };
    Vec2 ToScreen(float windowX, float windowY) const;
    void HandleWindow(const SDL_Event& e);
    Pad* FindPad(int32_t id);
    void SetAxisValue(std::string_view name, float v, bool unbounded, InputState& s);

    void* _window;
    std::vector<int> _heldKeys;  // KeyNames indices
    bool _mouse[3] = {};
    Vec2 _mouseMove;
    float _wheel = 0;
    std::vector<Pad> _pads;
    struct Last {
        std::string name;
        float value;
    };
    std::vector<Last> _last;  // what the bindings wrote last, so only changes are written
    std::vector<std::pair<std::string_view, float>> _scratch;
    bool _minimised = false, _focused = true;
    bool _releaseAll = false;
};

}  // namespace hp
