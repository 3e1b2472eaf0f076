// The input model and the scripted timeline: per-frame key semantics, touches, axes, and the
// timeline's error messages.
#include <gtest/gtest.h>

#include "host/input/InputState.h"
#include "host/input/InputTimeline.h"
#include "host/input/ScriptedInput.h"
#include "platform/Input.h"

namespace hp {
namespace {

// Runs a timeline frame by frame at 60 frames a second, as the runtime's sampler does.
class Replay {
public:
    // The timeline is parsed before the shared input state is reset, so a parse error leaves that
    // state untouched.
    explicit Replay(const std::string& json) : _input(InputTimeline::Parse(json, "t.json")) {
        InputState::Get().Reset();
    }
    // InputState is one object for the whole process; without this reset a key still held at the
    // end of a test would be seen by the next one.
    ~Replay() { InputState::Get().Reset(); }
    void Frame() {
        // Counting up first makes the first call frame 1, the lowest frame number a timeline
        // accepts.
        ++_frame;
        // The new frame has to begin before the sampling, so that the events sampled below belong
        // to the frame that the test then reads.
        InputState::Get().NewFrame();
        // The time follows from the frame number and not from a clock, so a replay is repeatable:
        // frame 3 is at 3 / 60 = 0.05 s.
        _input.Sample(_frame, _frame / 60.0, InputState::Get());
    }
    uint64_t FrameNumber() const { return _frame; }

private:
    ScriptedInput _input;
    uint64_t _frame = 0;
};

// "held/down/up" of a key over the frames 1..n.
std::string KeyHistory(Replay& r, std::string_view key, int frames) {
    // Every frame adds three flags and a space, also after the last one, which is why the expected
    // histories end in a space. A tap's first frame gives "DH. " and the next "..U ".
    std::string s;
    for (int i = 0; i < frames; ++i) {
        r.Frame();
        s += Input::GetKeyDown(key) ? 'D' : '.';
        s += Input::GetKey(key) ? 'H' : '.';
        s += Input::GetKeyUp(key) ? 'U' : '.';
        s += ' ';
    }
    return s;
}

TEST(InputTimeline, KeyPressedAndReleasedOnlyInTheirFrame) {
    struct Case {
        const char* events;
        const char* history;  // frames 1..5: D pressed this frame, H held, U released this frame
    };
    const Case cases[] = {
        // A tap is held for one frame.
        {R"([{"frame": 2, "type": "key", "key": "space"}])", "... DH. ..U ... ... "},
        // Held over frames.
        {R"([{"frame": 2, "type": "key", "key": "space", "state": "down"},
             {"frame": 4, "type": "key", "key": "space", "state": "up"}])",
         "... DH. .H. ..U ... "},
        // Down and up in one frame still give one frame held, the release the frame after.
        {R"([{"frame": 1, "type": "key", "key": "space", "state": "down"},
             {"frame": 1, "type": "key", "key": "space", "state": "up"}])",
         "DH. ..U ... ... ... "},
        // Two taps in one frame: the second waits until the first is released.
        {R"([{"frame": 1, "type": "key", "key": "space"}, {"frame": 1, "type": "key", "key": "space"}])",
         "DH. ..U DH. ..U ... "},
        // Real time: 0.05 s is frame 3 at 60 frames a second.
        {R"([{"time": 0.05, "type": "key", "key": "space"}])", "... ... DH. ..U ... "},
        // Key names are matched whatever their case.
        {R"([{"frame": 1, "type": "key", "key": "SPACE"}])", "DH. ..U ... ... ... "},
    };
    for (const Case& c : cases) {
        // A fresh Replay for each case restarts at frame 1 with nothing held, so the cases do not
        // depend on their order.
        Replay r(c.events);
        EXPECT_EQ(KeyHistory(r, "space", 5), c.history) << c.events;
    }
}

TEST(InputTimeline, OtherKeysAndUnknownNamesReadNotHeld) {
    // The key has a "down" and no "up", so it stays held for as long as the replay runs.
    Replay r(R"([{"frame": 1, "type": "key", "key": "left shift", "state": "down"}])");
    r.Frame();
    EXPECT_TRUE(Input::GetKey("left shift"));
    EXPECT_TRUE(Input::AnyKey());
    EXPECT_FALSE(Input::GetKey("w"));
    // An unknown name reads as not held instead of raising an error, so a misspelt key in a caller
    // goes unnoticed here; IsKeyName is what tells the two apart.
    EXPECT_FALSE(Input::GetKey("no such key"));
    EXPECT_FALSE(Input::IsKeyName("no such key"));
    EXPECT_TRUE(Input::IsKeyName("q"));
}

TEST(InputTimeline, ButtonsAndAxes) {
    // Events have to be listed in frame order, since the parser refuses a frame before the
    // previous event's. Those of one frame may stand in any order among different controls.
    Replay r(R"([
        {"frame": 1, "type": "button", "name": "VehicleFire", "state": "down"},
        {"frame": 1, "type": "axis", "name": "Horizontal", "value": -0.5},
        {"frame": 2, "type": "axis", "name": "CnMouse X", "value": 3, "frames": 2},
        {"frame": 3, "type": "button", "name": "VehicleFire", "state": "up"},
        {"frame": 3, "type": "button", "name": "Zoom"}
    ])");
    r.Frame();
    EXPECT_TRUE(Input::GetButton("VehicleFire"));
    EXPECT_TRUE(Input::GetButtonDown("VehicleFire"));
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -0.5f);
    // The event for this axis is due in frame 2; until then it reads zero.
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 0.0f);
    r.Frame();
    EXPECT_TRUE(Input::GetButton("VehicleFire"));
    EXPECT_FALSE(Input::GetButtonDown("VehicleFire"));
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 3.0f);
    r.Frame();
    EXPECT_FALSE(Input::GetButton("VehicleFire"));
    EXPECT_TRUE(Input::GetButtonUp("VehicleFire"));
    // "Zoom" is given without a state and so is a tap: down in frame 3, released in frame 4.
    EXPECT_TRUE(Input::GetButtonDown("Zoom"));
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 3.0f) << "held for two frames";
    r.Frame();
    // With "frames": 2 from frame 2 on, the value 3 covers frames 2 and 3 and drops back to zero
    // in frame 4 without a further event.
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -0.5f) << "without frames the value stays";
    EXPECT_FALSE(Input::GetButton("Zoom"));
    EXPECT_TRUE(Input::GetButtonUp("Zoom"));
    // A button that no event names reads as not pressed.
    EXPECT_FALSE(Input::GetButton("GetInOutCar"));
}

TEST(InputTimeline, TouchPhasesOverFrames) {
    // Events without "finger" belong to finger 0. Its "moved" shares frame 1 with its "began", and
    // a touch shows one phase per frame, so the move has to wait.
    Replay r(R"([
        {"frame": 1, "type": "touch", "phase": "began", "x": 100, "y": 200},
        {"frame": 1, "type": "touch", "phase": "began", "x": 500, "y": 50, "finger": 1},
        {"frame": 1, "type": "touch", "phase": "moved", "x": 110, "y": 200},
        {"frame": 4, "type": "touch", "phase": "ended"}
    ])");
    r.Frame();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{100, 200}));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    r.Frame();  // the move waited for the frame after the finger went down
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The delta is the step since the previous frame: from (100, 200) to (110, 200) gives (10, 0).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{10, 0}));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
    r.Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    // A finger that rests reports no movement; the delta of the frame before must not linger.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{0, 0}));
    r.Frame();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, (Vec2{110, 200})) << "an end without a point ends where it was";
    r.Frame();
    ASSERT_EQ(Input::TouchCount(), 1) << "an ended touch shows for one frame";
    // Touches are indexed by their place in the current list, not by finger: once finger 0 is
    // gone, finger 1 moves from index 1 to index 0. Code that follows a finger has to compare
    // fingerId.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    // The only finger left is number 1, so reading 0 shows that the answer is not simply the last
    // touch.
    EXPECT_EQ(Input::GetTouch(5).fingerId, 0) << "out of range reads a default touch";
}

TEST(InputTimeline, ClickIsAPressAndReleaseInOneFrame) {
    Replay r(R"([{"frame": 2, "type": "click", "x": 640, "y": 360}])");
    r.Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    r.Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // Press and release fall in the same frame, so the button never counts as held. This differs
    // from a key tap, which is held for one frame and released in the next; code that polls only
    // the held state misses a click.
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::MousePosition(), (Vec2{640, 360}));
    r.Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

// The path in a message counts events from 0, so "/1/frame" is the "frame" of the second event,
// and "/" alone is the whole document.
TEST(InputTimeline, ErrorsNameTheFilePathAndWhatWasExpected) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Numbers fail in two ways: 1e39 is too large for a float (about 3.4e38) but still a double,
    // so the axis check reports it, while 1e999 is beyond a double too and gets the "out of range"
    // text. The malformed list is 45 characters long, so its error is at column 46, just past the
    // end.
    const Case cases[] = {
        {R"({"frame": 1})", "t.json: /: expected a list of input events, got {\"frame\":1}"},
        {R"([{"frame": 1, "type": "key", "key": "space"},)",
         "t.json: /: malformed JSON at line 1, column 46: syntax error"},
        {R"([{"frame": 1, "type": "jump"}])",
         "t.json: /0/type: expected one of \"key\", \"button\", \"axis\", \"click\", \"touch\", got "
         "\"jump\""},
        {R"([{"frame": 1}])", "t.json: /0: missing \"type\", expected one of \"key\""},
        {R"([5])", "t.json: /0: expected an event object with \"type\", got 5"},
        {R"([{"type": "key", "key": "a"}])",
         "t.json: /0: expected exactly one of \"frame\" (from 1) or \"time\""},
        {R"([{"frame": 1, "time": 2, "type": "key", "key": "a"}])", "t.json: /0: expected exactly one of"},
        {R"([{"frame": 0, "type": "key", "key": "a"}])",
         "t.json: /0/frame: expected a whole number from 1 to"},
        {R"([{"frame": 1.5, "type": "key", "key": "a"}])", "t.json: /0/frame: expected a whole number"},
        {R"([{"time": -1, "type": "key", "key": "a"}])",
         "t.json: /0/time: expected a number of seconds of 0 or more"},
        {R"([{"frame": 5, "type": "key", "key": "a"}, {"frame": 4, "type": "key", "key": "a"}])",
         "t.json: /1/frame: expected a frame not before the previous event's frame 5, got 4"},
        {R"([{"frame": 1, "type": "key", "key": "spacebar"}])",
         "t.json: /0/key: expected a key name such as \"w\", \"space\", \"escape\" or \"left shift\", got "
         "\"spacebar\""},
        {R"([{"frame": 1, "type": "key", "key": "a", "state": "held"}])",
         "t.json: /0/state: expected one of \"down\", \"up\", \"tap\", got \"held\""},
        {R"([{"frame": 1, "type": "key", "key": "a", "value": 1}])",
         "t.json: /0/value: unknown key, expected one of frame, time, type, key, state"},
        {R"([{"frame": 1, "type": "button"}])", "t.json: /0: missing \"name\", expected a text"},
        {R"([{"frame": 1, "type": "axis", "name": "Horizontal", "value": "left"}])",
         "t.json: /0/value: expected a number within the range of a float, got \"left\""},
        {R"([{"frame": 1, "type": "axis", "name": "Horizontal", "value": 1e39}])",
         "t.json: /0/value: expected a number within the range of a float, got 1e+39"},
        {R"([{"frame": 1e999, "type": "key", "key": "w"}])",
         "t.json: /0/frame: the number 1e999 is out of range"},
        {R"([{"frame": 1, "type": "click", "x": 5, "y": -1e400}])",
         "t.json: /0/y: the number -1e400 is out of range"},
        {R"([{"frame": 99999999999999999999999, "type": "key", "key": "w"}])",
         "t.json: /0/frame: expected a whole number from 1 to"},
        {R"([{"frame": 1, "type": "axis", "name": "Horizontal", "value": 1, "frames": 0}])",
         "t.json: /0/frames: expected a whole number from 1 to 1000000, got 0"},
        {R"([{"frame": 1, "type": "click", "x": 5}])",
         "t.json: /0: missing \"y\", expected a number of screen pixels from the bottom"},
        {R"([{"frame": 1, "type": "click", "x": 5, "y": 5, "button": 3}])",
         "t.json: /0/button: expected a whole number from 0 to 2, got 3"},
        {R"([{"frame": 1, "type": "touch", "phase": "moved", "x": 1, "y": 1}])",
         "t.json: /0/phase: expected \"began\": finger 0 is not down"},
        {R"([{"frame": 1, "type": "touch", "phase": "began", "x": 1, "y": 1},
             {"frame": 2, "type": "touch", "phase": "began", "x": 1, "y": 1}])",
         "t.json: /1/phase: expected \"moved\", \"stationary\", \"ended\" or \"canceled\": finger 0 is "
         "already down"},
        {R"([{"frame": 1, "type": "touch", "phase": "began"}])",
         "t.json: /0: missing \"x\", expected a number of screen pixels from the left"},
    };
    for (const Case& c : cases) {
        try {
            InputTimeline::Parse(c.json, "t.json");
            // Parse returning normally is the failure here. It is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.json;
        } catch (const InputTimelineError& e) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. The table may therefore cut a message short, as in "expected a whole
            // number from 1 to".
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what() << "\n  for " << c.json;
            // This holds even for the touch case whose JSON itself spans two lines.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(InputTimeline, DeepNestingIsRefusedWithItsPath) {
    // The nesting is far beyond the limit, as a parser that recursed through all 200000 levels
    // could run out of stack. The brackets are balanced, so depth is the only thing wrong with the
    // text.
    std::string deep = "[{\"frame\": 1, \"type\": \"key\", \"key\": " + std::string(200000, '[') +
                       std::string(200000, ']') + "}]";
    try {
        InputTimeline::Parse(deep, "t.json");
        ADD_FAILURE();
    } catch (const InputTimelineError& e) {
        // Each further 0 in the path is the first element of one more nested list. Only the start
        // is compared, and the limit is looked for separately, because the path between them is
        // long.
        EXPECT_EQ(std::string(e.what()).rfind("t.json: /0/key/0/0/0", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("nested deeper than 64 levels"), std::string::npos);
    }
}

TEST(InputTimeline, FileLargerThanTheLimitOrEndlessIsRefused) {
    // This device never ends, so the limit has to be applied to the bytes read; waiting for the
    // end of the file would hang the test.
    for (const char* path : {"/dev/zero"}) {
        try {
            InputTimeline::Load(path);
            ADD_FAILURE();
        } catch (const InputTimelineError& e) {
            // Load puts the path it was given where Parse puts the name passed by its caller.
            EXPECT_EQ(std::string(e.what()),
                      std::string(path) + ": /: larger than 16 MiB, expected a smaller input timeline");
        }
    }
}

TEST(InputTimeline, MissingFileIsAnError) {
    try {
        InputTimeline::Load("/nonexistent/dir/input.json");
        // The handler takes the general std::runtime_error, so this test fixes the whole text of
        // the message but not the exact exception class.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "/nonexistent/dir/input.json: /: cannot be read, expected an input timeline file");
    }
}

}  // namespace
}  // namespace hp
