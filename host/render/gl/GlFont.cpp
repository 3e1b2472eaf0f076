/*
 * Bakes a TrueType file into one glyph atlas and turns text into textured triangles that sample
 * it. Load keeps the glyph boxes and vertical metrics at the baked size; Width and Layout scale
 * them to the wanted pixel size, reading the text through NextCodepoint and Find. Layout first
 * splits the text into lines, since the block's height must be known before the first line can be
 * placed, and then appends the quads. Glyphs can be looked up only after a successful Load; Layout
 * checks for that, Width does not.
 */
#include "host/render/gl/GlFont.h"

#include <stb_truetype.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace hp::gl {
namespace {

// Glyph boxes and metrics are in pixels at this size, so text drawn at 24 uses a scale of 0.5.
constexpr float kBakeSize = 48.0f;
constexpr int kFirst = 32, kCount = 224;

// Decodes one UTF-8 character at `i` (advancing it); a broken byte reads as '?'.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return '?';
    // The shifted mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or
    // three further bytes. For C3 A9 that is 3, then 3 * 64 + 41 = 233.
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that does not fit is left unread, so decoding resumes with it as a lead byte.
        // Text cut off in the middle of a character ends here too.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

}  // namespace

bool GlFont::Load(const std::string& ttfPath) {
    std::ifstream f(ttfPath, std::ios::binary);
    if (!f) return false;
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    _atlasW = _atlasH = 1024;
    std::vector<unsigned char> alpha(static_cast<size_t>(_atlasW * _atlasH));
    std::vector<stbtt_bakedchar> baked(kCount);
    if (stbtt_BakeFontBitmap(ttf.data(), 0, kBakeSize, alpha.data(), _atlasW, _atlasH, kFirst, kCount,
                             baked.data()) == 0)
        return false;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return false;
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
    _ascent = asc * scale;
    _descent = desc * scale;
    _lineGap = gap * scale;
    _glyphs.clear();
    for (const auto& b : baked)
        _glyphs.push_back({float(b.x0), float(b.y0), float(b.x1), float(b.y1), b.xoff, b.yoff, b.xadvance});
    std::vector<unsigned char> rgba(alpha.size() * 4);
    // White texels with the coverage in alpha let the vertex colour alone decide the colour of the
    // text.
    for (size_t i = 0; i < alpha.size(); ++i) {
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = alpha[i];
    }
    _texture = TextureLibrary::Make(_atlasW, _atlasH, rgba.data(), false);
    return true;
}

const GlFont::Glyph& GlFont::Find(uint32_t cp) const {
    // Control characters count as outside the range too. Layout takes newlines out before it gets
    // here, whereas Width measures one as a '?'.
    if (cp < kFirst || cp >= kFirst + kCount) cp = '?';
    return _glyphs[cp - kFirst];
}

float GlFont::Width(std::string_view text, float pixelSize) const {
    const float s = pixelSize / kBakeSize;
    float w = 0;
    for (size_t i = 0; i < text.size();) w += Find(NextCodepoint(text, i)).advance * s;
    return w;
}

void GlFont::Layout(std::string_view text, Rect rect, float pixelSize, TextAnchor align, Color color,
                    std::vector<Vertex>& out) {
    if (!Loaded() || text.empty() || pixelSize <= 0) return;
    const float s = pixelSize / kBakeSize;
    // Lines: break at newlines, and wrap at spaces where a line outgrows the rectangle.
    _lines.clear();
    size_t lineStart = 0, lastSpace = std::string_view::npos;
    float width = 0, widthAtSpace = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const uint32_t cp = NextCodepoint(text, i);
        if (cp == '\n') {
            _lines.push_back({lineStart, at, width});
            lineStart = i;
            width = 0;
            lastSpace = std::string_view::npos;
            continue;
        }
        if (cp == ' ') {
            lastSpace = at;
            widthAtSpace = width;
        }
        width += Find(cp).advance * s;
        // The test runs once the character has been added, so the break goes back to the last
        // space, which is dropped, and what follows it is measured again as the new line. "ab cd"
        // that outgrows the width at the d becomes "ab" and "cd". A word with no space before it
        // runs over the edge, and a rectangle without width does not wrap.
        if (width > rect.width && lastSpace != std::string_view::npos && rect.width > 0) {
            _lines.push_back({lineStart, lastSpace, widthAtSpace});
            lineStart = lastSpace + 1;
            width = Width(text.substr(lineStart, i - lineStart), pixelSize);
            lastSpace = std::string_view::npos;
        }
    }
    // Pushed even when empty, so a trailing newline adds a line to the block's height.
    _lines.push_back({lineStart, text.size(), width});

    // The descent is negative, lying below the baseline, so subtracting it adds to the height.
    const float lineHeight = (_ascent - _descent + _lineGap) * s;
    const float blockHeight = lineHeight * static_cast<float>(_lines.size());
    // The anchor's values are read as a grid of three columns, row by row from the top: 4 gives
    // column 1 and row 1, the middle of the rectangle.
    const int col = static_cast<int>(align) % 3, row = static_cast<int>(align) / 3;
    // Top of the block, in pixels from the bottom.
    const float top = row == 0   ? rect.y + rect.height
                      : row == 1 ? rect.y + rect.height * 0.5f + blockHeight * 0.5f
                                 : rect.y + blockHeight;
    const float iw = 1.0f / static_cast<float>(_atlasW), ih = 1.0f / static_cast<float>(_atlasH);
    for (size_t li = 0; li < _lines.size(); ++li) {
        const Line& line = _lines[li];
        float x = col == 0   ? rect.x
                  : col == 1 ? rect.x + (rect.width - line.width) * 0.5f
                             : rect.x + rect.width - line.width;
        const float baseline = top - _ascent * s - lineHeight * static_cast<float>(li);
        for (size_t i = line.begin; i < line.end;) {
            const Glyph& g = Find(NextCodepoint(text, i));
            const float x0 = x + g.xoff * s, x1 = x0 + (g.x1 - g.x0) * s;
            // The baked offset counts downwards from the baseline while screen y counts upwards:
            // at scale 0.5 an offset of -30 puts the glyph's top 15 above the baseline.
            const float y1 = baseline - g.yoff * s, y0 = y1 - (g.y1 - g.y0) * s;
            const float u0 = g.x0 * iw, u1 = g.x1 * iw, v0 = g.y0 * ih, v1 = g.y1 * ih;
            // A glyph with an empty box, such as the space, adds no triangles but still advances
            // x.
            if (g.x1 > g.x0) {
                auto vert = [&](float px, float py, float u, float v) {
                    out.push_back({px, py, 0, 0, 0, 1, u, v, color.r, color.g, color.b, color.a});
                };
                // Atlas rows run top down, so the lower edge takes the larger v.
                vert(x0, y0, u0, v1);
                vert(x1, y0, u1, v1);
                vert(x1, y1, u1, v0);
                vert(x0, y0, u0, v1);
                vert(x1, y1, u1, v0);
                vert(x0, y1, u0, v0);
            }
            x += g.advance * s;
        }
    }
}

}  // namespace hp::gl
