/*
 * Collects colored lines for the current frame in a shared buffer, while drawing is switched on.
 * There is no end-of-frame step: the first Line of a new frame discards the old ones.
 */
#include "platform/DebugDraw.h"

#include <vector>

#include "platform/Time.h"

namespace hp {

namespace {
struct State {
    bool on = false;
    uint64_t frame = 0;
    std::vector<DebugLine> lines;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

bool DebugDraw::IsOn() { return S().on; }

void DebugDraw::SetOn(bool on) {
    State& s = S();
    s.on = on;
    // Clearing both ways means no line from before the switch shows up later.
    s.lines.clear();
    if (on) s.lines.reserve(Capacity);
}

void DebugDraw::Line(Vec3 from, Vec3 to, Color32 color) {
    State& s = S();
    if (!s.on) return;
    uint64_t frame = Time::FrameCount();
    if (frame != s.frame) {
        s.lines.clear();
        s.frame = frame;
    }
    // Lines past Capacity are dropped, so the reserved buffer doesn't grow.
    if (s.lines.size() < static_cast<size_t>(Capacity)) s.lines.push_back({from, to, color});
}

void DebugDraw::Cross(Vec3 at, float size, Color32 color) {
    float h = size * 0.5f;
    Line(at - Vec3{h, 0, 0}, at + Vec3{h, 0, 0}, color);
    Line(at - Vec3{0, h, 0}, at + Vec3{0, h, 0}, color);
    Line(at - Vec3{0, 0, h}, at + Vec3{0, 0, h}, color);
}

std::span<const DebugLine> DebugDraw::Lines() {
    State& s = S();
    // If nothing was drawn this frame the buffer still holds older lines, which must not be shown.
    if (!s.on || s.frame != Time::FrameCount()) return {};
    return s.lines;
}

}  // namespace hp
