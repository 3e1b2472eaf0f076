#pragma once
// The scripted input of a headless run (--input FILE): a JSON list of timed events. The format
// is described in docs/input-timeline.md.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Input.h"

namespace hp {

// Bad timeline: one line naming the file, the JSON path and what was expected.
class InputTimelineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InputEvent {
    enum class Type { Key, Button, Axis, Click, Touch };
    enum class State { Down, Up, Tap };

    Type type = Type::Key;
    bool byTime = false;  // due at `time` (real seconds) rather than at `frame`
    uint64_t frame = 1;
    double time = 0;

    int key = -1;      // Key: index in KeyNames
    std::string name;  // Button, Axis
    State state = State::Tap;
    float value = 0;  // Axis
    int frames = 0;   // Axis: > 0 holds the value that many frames
    Vec2 position;    // Click, Touch (pixels from the bottom left)
    bool hasPosition = false;
    int button = 0;  // Click
    int finger = 0;  // Touch
    TouchPhase phase = TouchPhase::Began;

    std::string jsonPath;  // where it stands in the file, for log lines
};

class InputTimeline {
public:
    // A timeline file larger than this is refused (a long scenario is a few hundred kilobytes).
    static constexpr size_t kMaxBytes = size_t{16} * 1024 * 1024;

    // Throws InputTimelineError when the file cannot be read or is not a valid timeline.
    static InputTimeline Load(const std::string& path);
    static InputTimeline Parse(const std::string& json, const std::string& fileLabel);

    const std::vector<InputEvent>& Events() const { return _events; }
    // For a timeline about to be replayed: its events without a copy.
    std::vector<InputEvent> TakeEvents() && { return std::move(_events); }
    const std::string& File() const { return _file; }

private:
    std::string _file;
    std::vector<InputEvent> _events;
};

}  // namespace hp
