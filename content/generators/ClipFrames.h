#pragma once
// The pictures of the game's two cutscene clips, drawn frame by frame. make_clips writes them out
// for the encoder; the decoding test reads the same functions to know what each frame must show.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace hp::clips {

struct Rgb {
    uint8_t r, g, b;
};

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 25;

struct ClipSpec {
    std::string_view name;
    int frames;
    Rgb (*pixel)(int frame, int x, int y);
};

namespace detail {
constexpr double kPi = 3.14159265358979323846;

// The briefing: a map of the harbour with a red marker crossing it along the coast, a banner
// whose colour changes with each of the four orders, and a progress bar.
inline double Coast(int x) { return 100.0 + 6.0 * std::sin(x / 20.0); }

inline Rgb Briefing(int frame, int x, int y) {
    constexpr int kFrames = 12 * kFps;
    constexpr Rgb kBanners[4] = {{180, 40, 40}, {200, 150, 30}, {40, 140, 60}, {60, 90, 200}};
    if (y < 24) return kBanners[std::min(3, frame / (3 * kFps))];
    if (y >= 172) {
        const int filled = kWidth * frame / kFrames;
        return x < filled ? Rgb{240, 240, 240} : Rgb{40, 40, 40};
    }
    if (y < 28 || y >= 168) return {18, 32, 64};  // the frame around the map
    // The marker moves along the coast from left to right over the clip.
    const double mx = 20.0 + 280.0 * frame / (kFrames - 1);
    const double my = Coast(static_cast<int>(mx)) - 12.0;
    const double dx = x - mx, dy = y - my;
    if (dx * dx + dy * dy <= 36.0) return {230, 30, 30};
    if (x >= 200 && x < 240 && y >= 112 && y < 150) return {120, 120, 120};  // the pier
    return y < Coast(x) ? Rgb{70, 96, 64} : Rgb{28, 72, 128};
}

// The helicopter: a dark helicopter flying across an evening sky over the sea, its rotor flashing.
inline Rgb Heli(int frame, int x, int y) {
    const double t = static_cast<double>(frame) / kFps;
    if (y >= 140) return {20, 60, 110};
    const double hx = -40.0 + 400.0 * t / 6.0;
    const double hy = 70.0 + 8.0 * std::sin(t * 2.0);
    const double ex = (x - hx) / 22.0, ey = (y - hy) / 10.0;
    if (ex * ex + ey * ey <= 1.0) return {40, 40, 48};                                  // the body
    if (x >= hx - 50 && x < hx - 20 && y >= hy - 2 && y < hy + 2) return {40, 40, 48};  // the tail
    if (x >= hx - 30 && x < hx + 30 && y >= hy - 14 && y < hy - 11)
        return frame % 2 ? Rgb{90, 90, 100} : Rgb{200, 200, 210};  // the rotor
    // The sky, lighter towards the horizon.
    const int k = y * 60 / 140;
    return {static_cast<uint8_t>(200 - k), static_cast<uint8_t>(120 + k / 2), static_cast<uint8_t>(90 + k)};
}
}  // namespace detail

inline constexpr ClipSpec kClips[] = {
    {"briefing", 12 * kFps, &detail::Briefing},
    {"helicopter", 6 * kFps, &detail::Heli},
};

inline const ClipSpec* FindClip(std::string_view name) {
    for (const ClipSpec& c : kClips)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace hp::clips
