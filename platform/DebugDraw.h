#pragma once
// Lines that game code asks the window build to draw over the scene for the current frame
// (fighters' sight rays, chosen covers, path corners). Recording is off until switched on (the
// window's debug overlay does), and then costs no allocation: the list keeps its room and drops
// what does not fit. A frame's lines replace the last frame's as soon as the first is added.

#include <span>

#include "platform/Color32.h"
#include "platform/Math.h"

namespace hp {

struct DebugLine {
    Vec3 from, to;
    Color32 color;
};

struct DebugDraw {
    static constexpr int Capacity = 8192;

    static bool IsOn();
    static void SetOn(bool on);
    static void Line(Vec3 from, Vec3 to, Color32 color);
    // Three short lines crossing at a point.
    static void Cross(Vec3 at, float size, Color32 color);
    // The lines added in the current frame (empty when none were, or recording is off).
    static std::span<const DebugLine> Lines();
};

}  // namespace hp
