#include <algorithm>

#include "platform/Rendering.h"

namespace hp {
namespace {
int g_width = 1280;
int g_height = 720;
uint32_t g_version = 1;
}  // namespace

int Screen::Width() { return g_width; }
int Screen::Height() { return g_height; }
uint32_t Screen::Version() { return g_version; }

void Screen::SetResolution(int width, int height) {
    // A zero size would turn every projection into a division by zero.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == g_width && height == g_height) return;
    g_width = width;
    g_height = height;
    ++g_version;
}

}  // namespace hp
