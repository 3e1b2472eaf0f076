// Makes the marks of the game screen from code: the crosshair, the target cross over the enemy
// the auto-aim holds, the health bar's frame and fill, the edge arrow (pointing up; the interface
// turns it), the on-screen controls (joystick, keypad, zoom, pause), a button face and the
// weapon badges. White on transparent, so the interface tints them. Anti-aliased
// by sampling each pixel 4 x 4 times; the same files come out on every run.
//
//   build/default/make_hud_textures content/textures
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Coverage of a shape given as "is this point (in 0..1 of the image, y down) inside".
using Shape = std::function<bool(double x, double y)>;

struct Image {
    int w, h;
    std::vector<uint8_t> rgba;
    Image(int w_, int h_) : w(w_), h(h_), rgba(static_cast<size_t>(w_ * h_ * 4), 0) {}

    // Paints a shape in a colour over what is there.
    void Paint(const Shape& inside, uint8_t r, uint8_t g, uint8_t b, double alpha = 1.0) {
        constexpr int kSub = 4;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx) {
                        double x = (px + (sx + 0.5) / kSub) / w, y = (py + (sy + 0.5) / kSub) / h;
                        if (inside(x, y)) ++hits;
                    }
                if (!hits) continue;
                double a = alpha * hits / (kSub * kSub);
                uint8_t* p = &rgba[static_cast<size_t>((py * w + px) * 4)];
                double under = p[3] / 255.0;
                double out = a + under * (1 - a);
                auto mix = [&](uint8_t src, uint8_t dst) {
                    return static_cast<uint8_t>(
                        std::lround((src * a + dst * under * (1 - a)) / std::max(out, 1e-9)));
                };
                p[0] = mix(r, p[0]);
                p[1] = mix(g, p[1]);
                p[2] = mix(b, p[2]);
                p[3] = static_cast<uint8_t>(std::lround(out * 255));
            }
    }

    bool Write(const std::string& path) const {
        return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
    }
};

double Dist(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// The shape grown by `spread` each way: painted dark under the mark, so it reads on bright walls too.
Shape Rim(Shape shape, double spread) {
    return [shape = std::move(shape), spread](double x, double y) {
        for (double ox : {-spread, 0.0, spread})
            for (double oy : {-spread, 0.0, spread})
                if (shape(x + ox, y + oy)) return true;
        return false;
    };
}

// A ring around the centre with a gap for the dot, four ticks and the dot.
Image Crosshair() {
    Image img(64, 64);
    auto shape = [](double x, double y) {
        double d = Dist(x, y, 0.5, 0.5);
        bool ring = d > 0.30 && d < 0.36;
        bool dot = d < 0.045;
        double ax = std::fabs(x - 0.5), ay = std::fabs(y - 0.5);
        bool tick = (ax < 0.03 && ay > 0.20 && ay < 0.48) || (ay < 0.03 && ax > 0.20 && ax < 0.48);
        return ring || dot || tick;
    };
    img.Paint(Rim(shape, 0.025), 0, 0, 0, 0.55);
    img.Paint(shape, 255, 255, 255);
    return img;
}

// Four corner brackets and a small diamond: the enemy the auto-aim holds.
Image TargetCross() {
    Image img(64, 64);
    auto shape = [](double x, double y) {
        double ax = std::fabs(x - 0.5), ay = std::fabs(y - 0.5);
        bool bracket = (ax > 0.34 && ax < 0.42 && ay > 0.18 && ay < 0.42) ||
                       (ay > 0.34 && ay < 0.42 && ax > 0.18 && ax < 0.42);
        bool diamond = ax + ay < 0.09;
        return bracket || diamond;
    };
    img.Paint(Rim(shape, 0.02), 0, 0, 0, 0.5);
    img.Paint(shape, 255, 255, 255);
    return img;
}

// The bar's frame: a dark rounded back with a light border; the fill is a plain white strip the
// interface tints and cuts to the health.
Image BarFrame() {
    Image img(128, 16);
    auto rounded = [](double inset) {
        return [inset](double x, double y) {
            double rx = 0.5 - inset / 8.0, ry = 0.5 - inset;
            double ax = std::fabs(x - 0.5), ay = std::fabs(y - 0.5);
            double r = 0.03;  // corner, in x units
            if (ax > rx || ay > ry) return false;
            if (ax > rx - r && ay > ry - r * 8) return Dist(ax * 8, ay, (rx - r) * 8, ry - r * 8) < r * 8;
            return true;
        };
    };
    img.Paint(rounded(0.0), 230, 230, 230, 0.9);
    img.Paint(rounded(0.19), 20, 20, 20, 0.85);
    return img;
}

Image BarFill() {
    Image img(128, 16);
    img.Paint([](double x, double y) { return y > 0.25 && y < 0.75 && x > 0.03 && x < 0.97; }, 255, 255, 255);
    return img;
}

// An arrow pointing up, with a dark rim.
Image EdgeArrow() {
    Image img(64, 64);
    auto shape = [](double x, double y) {
        double ax = std::fabs(x - 0.5);
        bool head = y > 0.12 && y < 0.55 && ax < (y - 0.12) * 0.9;
        bool stem = y >= 0.55 && y < 0.88 && ax < 0.12;
        return head || stem;
    };
    img.Paint(Rim(shape, 0.035), 0, 0, 0, 0.6);
    img.Paint(shape, 255, 255, 255);
    return img;
}

// The joystick's base: a faint disc, a ring and a knob in the middle (the pad the thumb rests on).
Image Joystick() {
    Image img(128, 128);
    img.Paint([](double x, double y) { return Dist(x, y, 0.5, 0.5) < 0.48; }, 0, 0, 0, 0.25);
    img.Paint(
        [](double x, double y) {
            double d = Dist(x, y, 0.5, 0.5);
            return d > 0.42 && d < 0.47;
        },
        255, 255, 255, 0.9);
    img.Paint(Rim([](double x, double y) { return Dist(x, y, 0.5, 0.5) < 0.17; }, 0.02), 0, 0, 0, 0.5);
    img.Paint([](double x, double y) { return Dist(x, y, 0.5, 0.5) < 0.17; }, 255, 255, 255, 0.85);
    return img;
}

// The four-way keypad: a triangle pointing out on each side of a faint cross.
Image Keypad() {
    Image img(128, 128);
    auto cross = [](double x, double y) {
        double ax = std::fabs(x - 0.5), ay = std::fabs(y - 0.5);
        return (ax < 0.16 && ay < 0.48) || (ay < 0.16 && ax < 0.48);
    };
    img.Paint(cross, 0, 0, 0, 0.3);
    auto arrows = [](double x, double y) {
        double ax = std::fabs(x - 0.5), ay = std::fabs(y - 0.5);
        bool vertical = ay > 0.22 && ay < 0.44 && ax < (0.44 - ay) * 0.8;
        bool horizontal = ax > 0.22 && ax < 0.44 && ay < (0.44 - ax) * 0.8;
        return vertical || horizontal;
    };
    img.Paint(Rim(arrows, 0.02), 0, 0, 0, 0.5);
    img.Paint(arrows, 255, 255, 255, 0.95);
    return img;
}

// The zoom button: a scope's ring with its cross hairs.
Image Zoom() {
    Image img(64, 64);
    auto shape = [](double x, double y) {
        double d = Dist(x, y, 0.5, 0.5);
        double ax = std::fabs(x - 0.5), ay = std::fabs(y - 0.5);
        bool ring = d > 0.36 && d < 0.44;
        bool hairs = (ax < 0.025 && ay < 0.36 && ay > 0.08) || (ay < 0.025 && ax < 0.36 && ax > 0.08);
        return ring || hairs;
    };
    img.Paint([](double x, double y) { return Dist(x, y, 0.5, 0.5) < 0.46; }, 0, 0, 0, 0.3);
    img.Paint(Rim(shape, 0.025), 0, 0, 0, 0.5);
    img.Paint(shape, 255, 255, 255);
    return img;
}

// The pause button: two bars on a round back.
Image Pause() {
    Image img(64, 64);
    img.Paint([](double x, double y) { return Dist(x, y, 0.5, 0.5) < 0.46; }, 0, 0, 0, 0.45);
    img.Paint(
        [](double x, double y) {
            double ay = std::fabs(y - 0.5);
            return ay < 0.22 && ((x > 0.33 && x < 0.44) || (x > 0.56 && x < 0.67));
        },
        255, 255, 255);
    return img;
}

// A button's face: a rounded rectangle, white so each button tints it its own colour.
Image Button() {
    Image img(128, 64);
    auto rounded = [](double inset) {
        return [inset](double x, double y) {
            // In pixels of a 128 x 64 face, corners of radius 14.
            double px = x * 128, py = y * 64, r = 14 - inset;
            double lx = std::clamp(px, 14.0, 114.0), ly = std::clamp(py, 14.0, 50.0);
            return Dist(px, py, lx, ly) < r;
        };
    };
    img.Paint(rounded(0), 255, 255, 255, 0.55);
    img.Paint(rounded(3), 255, 255, 255, 1.0);
    return img;
}

// The weapon badges of the top corner: a revolver and a rifle, side on, muzzle to the left.
Image Revolver() {
    Image img(128, 64);
    auto shape = [](double x, double y) {
        bool barrel = x > 0.12 && x < 0.62 && y > 0.26 && y < 0.40;
        bool drum = x > 0.50 && x < 0.72 && y > 0.24 && y < 0.56;
        bool frame = x > 0.60 && x < 0.80 && y > 0.22 && y < 0.46;
        bool grip = y > 0.40 && y < 0.88 && x > 0.66 + (y - 0.40) * 0.25 && x < 0.84 + (y - 0.40) * 0.25;
        bool guard = Dist(x, y, 0.62, 0.54) < 0.09 && Dist(x, y, 0.62, 0.54) > 0.05 && y > 0.54;
        return barrel || drum || frame || grip || guard;
    };
    img.Paint(Rim(shape, 0.02), 0, 0, 0, 0.6);
    img.Paint(shape, 255, 255, 255);
    return img;
}

Image Rifle() {
    Image img(128, 64);
    auto shape = [](double x, double y) {
        bool barrel = x > 0.04 && x < 0.40 && y > 0.36 && y < 0.44;
        bool body = x > 0.34 && x < 0.72 && y > 0.30 && y < 0.50;
        bool sight = x > 0.44 && x < 0.62 && y > 0.22 && y < 0.30;
        bool magazine = x > 0.46 && x < 0.56 && y >= 0.50 && y < 0.78 - (x - 0.46);
        bool grip = x > 0.62 && x < 0.70 && y >= 0.50 && y < 0.74;
        bool stock = x >= 0.72 && x < 0.96 && y > 0.32 && y < 0.36 + (x - 0.72) * 1.2;
        return barrel || body || sight || magazine || grip || stock;
    };
    img.Paint(Rim(shape, 0.02), 0, 0, 0, 0.6);
    img.Paint(shape, 255, 255, 255);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "content/textures";
    struct Out {
        const char* name;
        Image image;
    };
    const Out outs[] = {{"crosshair", Crosshair()},
                        {"target_cross", TargetCross()},
                        {"health_bar_frame", BarFrame()},
                        {"health_bar_fill", BarFill()},
                        {"edge_arrow", EdgeArrow()},
                        {"joystick", Joystick()},
                        {"keypad", Keypad()},
                        {"zoom", Zoom()},
                        {"pause", Pause()},
                        {"button", Button()},
                        {"revolver", Revolver()},
                        {"rifle", Rifle()}};
    for (const Out& o : outs) {
        std::string path = dir + "/" + o.name + ".png";
        if (!o.image.Write(path)) {
            std::fprintf(stderr, "make_hud_textures: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
