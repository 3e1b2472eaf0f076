#pragma once
// Lines of the --trace stream written by game code: an event of a kind with a few named values.
// These kinds are off unless asked for (the fighters' "ai" lines by --trace-ai), so a plain trace
// stays as it was and nothing is built for a kind nobody reads.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Math.h"

namespace hp {

struct TraceValue {
    enum class Kind { Text, Number, Bool, Point };
    Kind kind = Kind::Number;
    std::string_view text;
    double number = 0;
    bool boolean = false;
    Vec3 point;

    TraceValue(std::string_view t) : kind(Kind::Text), text(t) {}
    TraceValue(const char* t) : kind(Kind::Text), text(t) {}
    // The text must outlive the Write call it is given to (a temporary in the call does).
    TraceValue(const std::string& t) : kind(Kind::Text), text(t) {}
    TraceValue(double n) : kind(Kind::Number), number(n) {}
    TraceValue(float n) : kind(Kind::Number), number(n) {}
    TraceValue(int n) : kind(Kind::Number), number(n) {}
    TraceValue(bool b) : kind(Kind::Bool), boolean(b) {}
    TraceValue(Vec3 p) : kind(Kind::Point), point(p) {}
};

struct TraceField {
    std::string_view name;
    TraceValue value;
};

struct GameTrace {
    // Whether lines of the kind are written: a trace is open and the kind is switched on.
    static bool IsOn(std::string_view kind);
    static void SetKindOn(std::string_view kind, bool on);
    // One line; points are written as [x, y, z]. Nothing when the kind is off.
    static void Write(std::string_view kind, std::initializer_list<TraceField> fields);
};

}  // namespace hp
