#pragma once
// The interface's font: DejaVu Sans baked once into an atlas (Latin-1), laid out in lines that
// wrap at a rectangle's width and align within it.

#include <string>
#include <string_view>
#include <vector>

#include "host/render/gl/GlMeshes.h"
#include "host/render/gl/GlTextures.h"
#include "platform/Math.h"
#include "platform/Ui.h"

namespace hp::gl {

class GlFont {
public:
    // False when the font file cannot be read (text is then not drawn).
    bool Load(const std::string& ttfPath);
    bool Loaded() const { return _texture.id != 0; }
    GLuint Texture() const { return _texture.id; }
    // Appends the glyph quads (two triangles each) of `text` laid out in `rect` (pixels from the
    // bottom left) at `pixelSize`.
    void Layout(std::string_view text, Rect rect, float pixelSize, TextAnchor align, Color color,
                std::vector<Vertex>& out);
    // The width of one line of text at `pixelSize`.
    float Width(std::string_view text, float pixelSize) const;

private:
    struct Glyph {
        float x0, y0, x1, y1;  // atlas texels
        float xoff, yoff, advance;
    };
    const Glyph& Find(uint32_t codepoint) const;
    GpuTexture _texture;
    std::vector<Glyph> _glyphs;  // codepoints 32..255
    float _ascent = 0, _descent = 0, _lineGap = 0;
    int _atlasW = 0, _atlasH = 0;
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<Line> _lines;  // reused between calls
};

}  // namespace hp::gl
