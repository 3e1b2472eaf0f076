/*
 * Turns the JSON text of a timeline into a checked list of events, or throws at the first thing
 * that is wrong. Load reads the file up to a size limit and hands the text to Parse, which walks
 * the list once: the type first, then the keys that type allows, then the frame or time, then the
 * type's own values. An EventReader wraps each event for typed lookups, and their errors go
 * through Fail with the JSON path of the culprit. The last frame, the last time and the fingers
 * that are down carry over from event to event, so the checks depend on file order.
 */
#include "host/input/InputTimeline.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/input/KeyNames.h"
#include "host/scene/CheckedJson.h"

namespace hp {
namespace {

using json = nlohmann::json;

// An empty path means the root and is shown as "/". For the file "a.json" and the path "/3/key"
// the message starts with "a.json: /3/key: ". Since this never returns, functions with a result,
// such as OneOf, can end in a call to it.
[[noreturn]] void Fail(const std::string& file, const std::string& path, const std::string& what) {
    throw InputTimelineError(file + ": " + (path.empty() ? "/" : path) + ": " + what);
}

// Keeps a quoted value to 40 bytes: a dump of 41 is cut to its first 37 plus three dots, one of 40
// stays whole.
std::string Describe(const json& j) {
    std::string s = j.dump();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

// Typed access to one event. It keeps references only, so the file name, path and JSON value must
// outlive it; in Parse they do, being declared before it. The value has to be an object, which
// Parse checks first. At on a missing key throws the JSON library's own exception instead of
// InputTimelineError, so test Has before it.
class EventReader {
public:
    EventReader(const std::string& file, const std::string& path, const json& j)
        : _file(file), _path(path), _j(j) {}

    // Refuses keys outside the list, so that a misspelt optional key is reported instead of
    // quietly leaving its default in force. A new event key must be added to the list of its type
    // in Parse as well as read there.
    void Allow(std::initializer_list<const char*> keys) {
        for (auto& [k, v] : _j.items()) {
            bool ok = false;
            for (const char* a : keys) ok = ok || k == a;
            if (ok) continue;
            std::string list;
            for (const char* a : keys) list += std::string(list.empty() ? "" : ", ") + a;
            Fail(_file, _path + "/" + k, "unknown key, expected one of " + list);
        }
    }
    bool Has(const char* key) const { return _j.contains(key); }
    const json& At(const char* key) const { return _j.at(key); }
    std::string Sub(const char* key) const { return _path + "/" + key; }

    // A missing key is reported at the event's path, a value of the wrong kind at the key's own
    // path. An empty text passes here; callers that need a name check for it themselves.
    std::string Text(const char* key) const {
        if (!Has(key)) Fail(_file, _path, std::string("missing \"") + key + "\", expected a text");
        if (!At(key).is_string()) Fail(_file, Sub(key), "expected a text, got " + Describe(At(key)));
        return At(key).get<std::string>();
    }
    double Number(const char* key) const {
        if (!Has(key)) Fail(_file, _path, std::string("missing \"") + key + "\", expected a number");
        // The kind is tested before the conversion below, because asking the library for a double
        // from a text or a list would throw its own exception.
        const json& v = At(key);
        // Values become floats (axis values, pixels): one past a float's range would be infinite.
        if (!v.is_number() || !(std::abs(v.get<double>()) <= std::numeric_limits<float>::max()))
            Fail(_file, Sub(key), "expected a number within the range of a float, got " + Describe(v));
        return v.get<double>();
    }
    // Takes lo and hi as inclusive. It has no check for a missing key, so the caller must have
    // seen it with Has, as each call in Parse does.
    int64_t Whole(const char* key, int64_t lo, int64_t hi) const {
        const json& v = At(key);
        const std::string want =
            "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        // Goes by how the number is written: 5 is an integer to the library, 5.0 is a
        // floating-point number and is refused.
        if (!v.is_number_integer()) Fail(_file, Sub(key), want + ", got " + Describe(v));
        // An unsigned value above INT64_MAX would come out negative as int64_t and be compared
        // wrongly. It is held at INT64_MAX instead, which a small range such as 0 to 2 for
        // "button" still refuses.
        int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                        ? INT64_MAX
                        : v.get<int64_t>();
        if (n < lo || n > hi) Fail(_file, Sub(key), want + ", got " + Describe(v));
        return n;
    }
    // A null fallback makes the key required. With a fallback only a missing key gets it: a key
    // that is present with an unknown word or another kind of value still fails. The list of
    // choices is built first because both errors quote it.
    template <class E>
    E OneOf(const char* key, const std::vector<std::pair<const char*, E>>& choices, const E* fallback) const {
        std::string list;
        for (auto& [n, e] : choices) list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
        if (!Has(key)) {
            if (fallback) return *fallback;
            Fail(_file, _path, std::string("missing \"") + key + "\", expected one of " + list);
        }
        const json& v = At(key);
        if (v.is_string())
            for (auto& [n, e] : choices)
                if (v.get<std::string>() == n) return e;
        Fail(_file, Sub(key), "expected one of " + list + ", got " + Describe(v));
    }
    // Both coordinates or neither: an optional point with only "x" sets has, goes past the early
    // return and fails on the missing "y". When the point is optional and absent, has is false and
    // the default Vec2 comes back, so callers must look at has before they use it.
    Vec2 Point(bool required, bool& has) const {
        has = Has("x") || Has("y");
        if (!has && !required) return {};
        if (!Has("x")) Fail(_file, _path, "missing \"x\", expected a number of screen pixels from the left");
        if (!Has("y"))
            Fail(_file, _path, "missing \"y\", expected a number of screen pixels from the bottom");
        has = true;
        return {static_cast<float>(Number("x")), static_cast<float>(Number("y"))};
    }

private:
    const std::string& _file;
    const std::string& _path;
    const json& _j;
};

// The order of the rows in these tables is the order in which error messages list the choices.
const std::vector<std::pair<const char*, InputEvent::State>> kStates = {
    {"down", InputEvent::State::Down}, {"up", InputEvent::State::Up}, {"tap", InputEvent::State::Tap}};

const std::vector<std::pair<const char*, TouchPhase>> kPhases = {{"began", TouchPhase::Began},
                                                                 {"moved", TouchPhase::Moved},
                                                                 {"stationary", TouchPhase::Stationary},
                                                                 {"ended", TouchPhase::Ended},
                                                                 {"canceled", TouchPhase::Canceled}};

const std::vector<std::pair<const char*, InputEvent::Type>> kTypes = {{"key", InputEvent::Type::Key},
                                                                      {"button", InputEvent::Type::Button},
                                                                      {"axis", InputEvent::Type::Axis},
                                                                      {"click", InputEvent::Type::Click},
                                                                      {"touch", InputEvent::Type::Touch}};

}  // namespace

InputTimeline InputTimeline::Load(const std::string& path) {
    // Binary mode keeps the bytes as they stand, so the size counted below is that of the file on
    // each platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputTimelineError(path + ": /: cannot be read, expected an input timeline file");
    // Read at most one byte past the limit, so a device that never ends (/dev/zero) stops too;
    // in pieces, since a timeline is a few kilobytes and the limit is megabytes.
    std::string text;
    char piece[16384];
    while (text.size() <= kMaxBytes && in) {
        // With exactly kMaxBytes read, the loop runs once more and asks for min(16384, 1) = 1
        // byte. If that byte arrives the text is over the limit and is refused; if not, a file of
        // exactly 16 MiB is accepted.
        const size_t want = std::min(sizeof piece, kMaxBytes + 1 - text.size());
        in.read(piece, static_cast<std::streamsize>(want));
        // The last read usually comes up short and sets the stream's fail state, which ends the
        // loop. The bytes it did get are counted by gcount and must be appended before that.
        text.append(piece, static_cast<size_t>(in.gcount()));
    }
    if (text.size() > kMaxBytes)
        throw InputTimelineError(path + ": /: larger than " +
                                 std::to_string(kMaxBytes / (size_t{1024} * 1024)) +
                                 " MiB, expected a smaller input timeline");
    return Parse(text, path);
}

InputTimeline InputTimeline::Parse(const std::string& text, const std::string& file) {
    json root;
    CheckedJson::Fault fault;
    if (!CheckedJson::Parse(text, root, fault)) Fail(file, fault.path, fault.what);
    if (!root.is_array()) Fail(file, "", "expected a list of input events, got " + Describe(root));

    InputTimeline tl;
    tl._file = file;
    // Frames and times are each compared with the last of their own kind, so the two can be mixed:
    // frame 10, time 0.5, frame 12 is in order, while frame 12, time 0.5, frame 10 is not. Equal
    // values are allowed.
    uint64_t lastFrame = 0;
    double lastTime = 0;
    std::map<int, bool> fingerDown;  // as the events run in file order

    for (size_t i = 0; i < root.size(); ++i) {
        const std::string path = "/" + std::to_string(i);
        const json& j = root[i];
        if (!j.is_object()) Fail(file, path, "expected an event object with \"type\", got " + Describe(j));
        EventReader r(file, path, j);
        InputEvent ev;
        ev.jsonPath = path;
        // Read first, since the keys allowed below depend on it. The null fallback makes "type"
        // required.
        ev.type = r.OneOf<InputEvent::Type>("type", kTypes, nullptr);

        switch (ev.type) {
            case InputEvent::Type::Key:
                r.Allow({"frame", "time", "type", "key", "state"});
                break;
            case InputEvent::Type::Button:
                r.Allow({"frame", "time", "type", "name", "state"});
                break;
            case InputEvent::Type::Axis:
                r.Allow({"frame", "time", "type", "name", "value", "frames"});
                break;
            case InputEvent::Type::Click:
                r.Allow({"frame", "time", "type", "x", "y", "button"});
                break;
            case InputEvent::Type::Touch:
                r.Allow({"frame", "time", "type", "phase", "x", "y", "finger"});
                break;
        }

        // The two are equal both when neither key is there and when both are, so one test covers
        // the two mistakes.
        if (r.Has("frame") == r.Has("time"))
            Fail(file, path, "expected exactly one of \"frame\" (from 1) or \"time\" (real seconds)");
        if (r.Has("frame")) {
            // Frames count from 1 and lastFrame starts at 0, so the order check lets the first
            // event have any frame.
            ev.frame = static_cast<uint64_t>(r.Whole("frame", 1, INT64_MAX));
            if (ev.frame < lastFrame)
                Fail(file, r.Sub("frame"),
                     "expected a frame not before the previous event's frame " + std::to_string(lastFrame) +
                         ", got " + std::to_string(ev.frame));
            lastFrame = ev.frame;
        } else {
            ev.byTime = true;
            ev.time = r.Number("time");
            // lastTime starts at 0, so the order check below would stop a negative time too; this
            // check comes first to give the more exact message.
            if (ev.time < 0)
                Fail(file, r.Sub("time"),
                     "expected a number of seconds of 0 or more, got " + Describe(r.At("time")));
            if (ev.time < lastTime)
                Fail(file, r.Sub("time"),
                     "expected a time not before the previous event's time, got " + Describe(r.At("time")));
            lastTime = ev.time;
        }

        // The state of a key or button event that leaves "state" out. It is a named constant
        // because OneOf takes its fallback by pointer.
        const InputEvent::State tap = InputEvent::State::Tap;
        switch (ev.type) {
            case InputEvent::Type::Key: {
                std::string k = r.Text("key");
                ev.key = KeyNames::Find(k);
                if (ev.key < 0)
                    Fail(file, r.Sub("key"),
                         "expected a key name such as \"w\", \"space\", \"escape\" or \"left shift\", got " +
                             Describe(r.At("key")));
                // Stores the table's spelling rather than the file's: "ESCAPE" is found without
                // regard to case and becomes "escape" here.
                ev.name = std::string(KeyNames::Name(ev.key));
                ev.state = r.OneOf<InputEvent::State>("state", kStates, &tap);
                break;
            }
            case InputEvent::Type::Button:
                ev.name = r.Text("name");
                if (ev.name.empty())
                    Fail(file, r.Sub("name"), "expected the name of an on-screen button, got \"\"");
                ev.state = r.OneOf<InputEvent::State>("state", kStates, &tap);
                break;
            case InputEvent::Type::Axis:
                ev.name = r.Text("name");
                if (ev.name.empty())
                    Fail(file, r.Sub("name"), "expected the name of an on-screen axis, got \"\"");
                ev.value = static_cast<float>(r.Number("value"));
                // Left out, frames stays 0, which holds the value until the axis is set again. The
                // range starts at 1, so a file can ask for that only by leaving the key out.
                if (r.Has("frames")) ev.frames = static_cast<int>(r.Whole("frames", 1, 1000000));
                break;
            case InputEvent::Type::Click:
                ev.position = r.Point(true, ev.hasPosition);
                // The range matches the three mouse buttons that InputState keeps; without the key
                // the button is 0.
                if (r.Has("button")) ev.button = static_cast<int>(r.Whole("button", 0, 2));
                break;
            case InputEvent::Type::Touch: {
                ev.phase = r.OneOf<TouchPhase>("phase", kPhases, nullptr);
                if (r.Has("finger")) ev.finger = static_cast<int>(r.Whole("finger", 0, 9));
                // The other phases may leave the point out; ScriptedInput then uses the position
                // the finger already has.
                const bool needsPoint = ev.phase == TouchPhase::Began || ev.phase == TouchPhase::Moved;
                ev.position = r.Point(needsPoint, ev.hasPosition);
                // A finger not seen before is added as false, which means up. This is a reference,
                // so the assignment below updates the map for later events.
                bool& down = fingerDown[ev.finger];
                if (ev.phase == TouchPhase::Began && down)
                    Fail(file, r.Sub("phase"),
                         "expected \"moved\", \"stationary\", \"ended\" or \"canceled\": finger " +
                             std::to_string(ev.finger) + " is already down");
                if (ev.phase != TouchPhase::Began && !down)
                    Fail(file, r.Sub("phase"),
                         "expected \"began\": finger " + std::to_string(ev.finger) + " is not down");
                // By now the phase is known to fit. For finger 0, "began", "moved", "ended" passes
                // and leaves false here, so a second "ended" fails and a new "began" is accepted.
                down = ev.phase == TouchPhase::Began || ev.phase == TouchPhase::Moved ||
                       ev.phase == TouchPhase::Stationary;
                break;
            }
        }
        tl._events.push_back(std::move(ev));
    }
    return tl;
}

}  // namespace hp
