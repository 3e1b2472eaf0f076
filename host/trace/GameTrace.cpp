/*
 * Writes trace lines for game code, sorted by kind: Write does nothing unless tracing is enabled
 * and SetKindOn has switched the kind on. The fields are gathered in a trace::Line, whose
 * destructor writes the line out when Write returns.
 */
#include "platform/GameTrace.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/trace/Trace.h"

namespace hp {

namespace {
std::vector<std::string>& OnKinds() {
    static std::vector<std::string> kinds;
    return kinds;
}
}  // namespace

bool GameTrace::IsOn(std::string_view kind) {
    if (!trace::Enabled()) return false;
    auto& k = OnKinds();
    return std::find(k.begin(), k.end(), kind) != k.end();
}

// Holds a kind at most once, so a single erase is enough to switch it off.
void GameTrace::SetKindOn(std::string_view kind, bool on) {
    auto& k = OnKinds();
    auto it = std::find(k.begin(), k.end(), kind);
    if (on && it == k.end()) k.emplace_back(kind);
    if (!on && it != k.end()) k.erase(it);
}

void GameTrace::Write(std::string_view kind, std::initializer_list<TraceField> fields) {
    if (!IsOn(kind)) return;
    trace::Line line(kind);
    // A field named frame, time or kind replaces the line's own, since the later of two equal keys
    // wins.
    for (const TraceField& f : fields) {
        const TraceValue& v = f.value;
        switch (v.kind) {
            case TraceValue::Kind::Text:
                line.Add(f.name, v.text);
                break;
            case TraceValue::Kind::Number:
                line.Add(f.name, v.number);
                break;
            case TraceValue::Kind::Bool:
                line.Add(f.name, v.boolean);
                break;
            case TraceValue::Kind::Point:
                line.AddPoint(f.name, v.point.x, v.point.y, v.point.z);
                break;
        }
    }
}

}  // namespace hp
