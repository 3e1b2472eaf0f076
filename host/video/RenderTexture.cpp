/*
 * Holds a picture in main memory as RGBA bytes, row after row, and tracks which texture is the
 * current drawing target. EnsureSize fits the buffer to width and height before a clear or a swap,
 * and each change of the buffer raises _version. The active target is one reference shared by the
 * whole process.
 */
#include <algorithm>
#include <cstring>

#include "platform/Video.h"

namespace hp {
namespace {
Ref<RenderTexture> g_active;
constexpr int kMaxSide = 4096;
}  // namespace

HP_REGISTER(RenderTexture, "RenderTexture") {
    t.Field("width", &RenderTexture::width)
        .Field("height", &RenderTexture::height)
        .Field("depth", &RenderTexture::depth);
}

void RenderTexture::Awake() { EnsureSize(); }

void RenderTexture::EnsureSize() {
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // A buffer that already fits keeps its pixels and its version.
    if (_pixels.size() == n) return;
    _pixels.assign(n, 0);
    ++_version;
}

Color32 RenderTexture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // Width or height may have changed since the last EnsureSize, and the index below would then
    // miss the buffer.
    if (_pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return {};
    const uint8_t* p =
        &_pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void RenderTexture::ClearColor(Color c) {
    EnsureSize();
    const Color32 k = Color32::From(c);
    for (size_t i = 0; i + 3 < _pixels.size(); i += 4) {
        _pixels[i] = k.r;
        _pixels[i + 1] = k.g;
        _pixels[i + 2] = k.b;
        _pixels[i + 3] = k.a;
    }
    ++_version;
}

bool RenderTexture::SwapPixels(std::vector<uint8_t>& frame) {
    EnsureSize();
    if (frame.size() != _pixels.size()) return false;
    // Swapping avoids a copy and hands the old buffer back to the caller for reuse.
    _pixels.swap(frame);
    ++_version;
    return true;
}

RenderTexture* RenderTarget::Active() { return g_active.Get(); }

void RenderTarget::SetActive(RenderTexture* rt) { g_active = rt; }

void RenderTarget::Clear(bool clearDepth, bool clearColor, Color color) {
    (void)clearDepth;  // a depth buffer lives only in the renderer, which clears it before drawing
    if (RenderTexture* rt = g_active.Get(); rt && clearColor) rt->ClearColor(color);
}

}  // namespace hp
