#pragma once
// A colour of four 8-bit channels, as logo and fade colours are given. Converts to and from the
// 0..1 colour the interface draws with.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Math.h"
#include "platform/Registry.h"

namespace hp {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color32&) const = default;

    // Each channel clamped to 0..1 and rounded to the nearest of 256 steps.
    static Color32 From(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

    // Each channel moves the share `t` (clamped to 0..1) of the way to `to`, cut to a whole number.
    static Color32 Lerp(Color32 from, Color32 to, float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        auto step = [t](uint8_t x, uint8_t y) {
            return static_cast<uint8_t>(static_cast<float>(x) + static_cast<float>(y - x) * t);
        };
        return {step(from.r, to.r), step(from.g, to.g), step(from.b, to.b), step(from.a, to.a)};
    }

private:
    static uint8_t Channel(float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
};

// In a scene file: [r, g, b] or [r, g, b, a], whole numbers 0 to 255 (alpha 255 when left out).
template <>
struct FieldCodec<Color32> {
    static const char* Expected() { return "a list of 3 or 4 whole numbers from 0 to 255 (r, g, b[, a])"; }
    static bool Read(const FieldValue& v, Color32& out, FieldError&) {
        if (v.kind != FieldValue::Kind::Array || (v.items.size() != 3 && v.items.size() != 4)) return false;
        uint8_t c[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < v.items.size(); ++i) {
            const FieldValue& item = v.items[i];
            if (item.kind != FieldValue::Kind::Number || !item.integral || item.number < 0 ||
                item.number > 255)
                return false;
            c[i] = static_cast<uint8_t>(item.number);
        }
        out = Color32{c[0], c[1], c[2], c[3]};
        return true;
    }
};

}  // namespace hp
