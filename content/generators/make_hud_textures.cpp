// Makes the aiming marks of the game screen from code: the crosshair, the target cross over
// the enemy the auto-aim holds, the health bar's frame and fill, and the edge arrow (pointing
// up; the interface turns it). White on transparent, so the interface tints them. Anti-aliased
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
                        {"edge_arrow", EdgeArrow()}};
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
