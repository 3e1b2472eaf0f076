/*
 * Draws the 2D interface in screen units with the origin at the bottom left. DrawCanvases, DrawGui
 * and DrawLoading each clear the shared batch, fill _verts with triangles while Switch splits them
 * into _runs by texture, and end in Flush, which uploads the vertices once and draws run by run.
 * Depth testing is off, so the order in the batch is the order of painting, and runs must not be
 * sorted or merged across others. The GL context has to be current from the constructor to the
 * destructor.
 */
#include "host/render/gl/GlInterface.h"

#include <algorithm>
#include <cmath>

#include "host/input/InputState.h"
#include "host/scene/Runtime.h"
#include "host/ui/OnScreenControl.h"
#include "platform/Device.h"
#include "platform/Gui.h"
#include "platform/HealthBar.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"
#include "platform/Video.h"

namespace hp::gl {
namespace {

// Maps screen units to clip space: on a screen 1280 wide, x = 0 lands at -1, 320 at -0.5 and 1280
// at 1.
const char* kVertex = R"(
in vec3 aPos; in vec2 aUv; in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv; out vec4 vColor;
void main() {
    vUv = aUv; vColor = aColor;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, aPos.y / uScreen.y * 2.0 - 1.0, 0.0, 1.0);
})";

const char* kFragment = R"(
in vec2 vUv; in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv) * vColor; })";

const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The nearest canvas at or above the object decides alone; with no canvas on the way up the answer
// is true.
bool CanvasEnabledAbove(const SceneObject& obj) {
    for (const SceneObject* o = &obj; o; o = o->Parent())
        if (auto* c = o->GetComponent<Canvas>()) return c->Enabled();
    return true;
}

// Whether a pointer (the held mouse or a touch) is down inside `r`.
bool PressedIn(Rect r) {
    const InputState& in = InputState::Get();
    if (in.MouseButton(0) && r.Contains(in.MousePosition())) return true;
    for (const Touch& t : in.Touches())
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled && r.Contains(t.position))
            return true;
    return false;
}

}  // namespace

GlInterface::GlInterface(TextureLibrary& textures, bool desktop) : _textures(textures) {
    _program = BuildProgram(kVertex, kFragment, desktop);
    _uScreen = glGetUniformLocation(_program, "uScreen");
    _uTex = glGetUniformLocation(_program, "uTex");
    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glBindVertexArray(_vao);
    // Each attribute pointer records the buffer bound when it is set, so _vbo is bound before
    // them.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, px)));
    // The slots are the ones BuildProgram binds. Slot 1, the normal, stays off because this
    // program does not read it.
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, u)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, r)));
    glBindVertexArray(0);
    if (!_font.Load(kFontPath))
        Debug::LogWarning(std::string("font ") + kFontPath + ": cannot be read; no text is drawn");
}

GlInterface::~GlInterface() {
    glDeleteBuffers(1, &_vbo);
    glDeleteVertexArrays(1, &_vao);
    glDeleteProgram(_program);
}

// Neighbours with the same texture share a run and so a draw call. A new run starts with count 0,
// and the caller must set the count after appending its vertices, or Flush skips the run.
void GlInterface::Switch(GLuint texture) {
    if (_runs.empty() || _runs.back().texture != texture) _runs.push_back({texture, _verts.size(), 0});
}

void GlInterface::Quad(Rect r, Color c, GLuint texture, float u0, float v0, float u1, float v1,
                       float turnDegrees) {
    // Leaving before Switch keeps an invisible quad from splitting the batch.
    if (c.a <= 0.0f || r.width <= 0 || r.height <= 0) return;
    Switch(texture);
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    // An element turned in the screen's plane (an edge arrow) turns about its rectangle's middle.
    const float turn = turnDegrees * kDeg2Rad, cs = std::cos(turn), sn = std::sin(turn);
    const float cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f;
    // Corners turn anticlockwise for positive angles: at 90 degrees a point 10 to the right of the
    // middle ends up 10 above it.
    auto vert = [&](float x, float y, float u, float v) {
        if (turn != 0) {
            const float dx = x - cx, dy = y - cy;
            x = cx + dx * cs - dy * sn;
            y = cy + dx * sn + dy * cs;
        }
        _verts.push_back({x, y, 0, 0, 0, 1, u, v, c.r, c.g, c.b, c.a});
    };
    // Texture rows run top down; screen y runs bottom up.
    vert(x0, y0, u0, v1);
    vert(x1, y0, u1, v1);
    vert(x1, y1, u1, v0);
    vert(x0, y0, u0, v1);
    vert(x1, y1, u1, v0);
    vert(x0, y1, u0, v0);
    // Counted from the run's start, so a run grows over several quads: two of them make 12
    // vertices.
    _runs.back().count = _verts.size() - _runs.back().first;
}

// The first cast that matches draws the component and returns; other component types fall through
// and add nothing.
void GlInterface::DrawElement(Component& c) {
    if (!c.IsActiveAndEnabled()) return;
    if (auto* bar = dynamic_cast<HealthBar*>(&c)) {
        // The frame, then the fill cut to the health share and tinted by the bar's colour.
        const Rect r = bar->ScreenRect();
        const float a = bar->DrawnAlpha();
        if (bar->frameSprite.empty())
            Quad(r, {0, 0, 0, a * 0.5f}, _textures.White().id);
        else
            Quad(r, {1, 1, 1, a}, _textures.Get(bar->frameSprite).id);
        // The width and the right texture edge are cut by the same share, so the fill is uncovered
        // and not squeezed: 0.25 of a bar 200 wide is 50 wide and shows the first quarter of the
        // sprite.
        const float f = bar->Fraction();
        Rect fill = r;
        fill.width *= f;
        Quad(fill, {bar->color.r, bar->color.g, bar->color.b, a}, _textures.Get(bar->fillSprite).id, 0, 0, f,
             1);
        return;
    }
    if (auto* img = dynamic_cast<Image*>(&c)) {
        Rect r = img->ScreenRect();
        Color col = img->color;
        col.a = img->DrawnAlpha();
        // Buttons and on-screen controls darken while held, and fade when switched off.
        if (auto* b = img->Object()->GetComponent<Button>()) {
            if (!b->IsInteractable()) {
                col = {col.r * 0.78f, col.g * 0.78f, col.b * 0.78f, col.a * 0.5f};
            } else if (PressedIn(r)) {
                col = {col.r * 0.78f, col.g * 0.78f, col.b * 0.78f, col.a};
            }
        } else if (auto* ctl = img->Object()->GetComponent<OnScreenControl>(); ctl && ctl->Held()) {
            col = {col.r * 0.7f, col.g * 0.7f, col.b * 0.7f, col.a};
        }
        // A render texture (a video surface) shows its pixels; else the sprite, else plain colour.
        const RenderTexture* rtex = img->texture.Get();
        // Dynamic receives a bare pointer and a size, so the buffer's length is checked here: 64
        // by 32 pixels need exactly 8192 bytes. On a mismatch the sprite is used.
        const bool live = rtex && rtex->width > 0 && rtex->height > 0 &&
                          rtex->Pixels().size() == static_cast<size_t>(rtex->width) * rtex->height * 4;
        const GpuTexture& tex =
            live ? _textures.Dynamic(rtex, rtex->width, rtex->height, rtex->Pixels().data(), rtex->Version())
                 : _textures.Get(img->sprite);
        // Shrinks one side about the middle until the shape matches the texture: a square picture
        // in a 200 by 100 rectangle becomes 100 by 100, moved in by 50. An image with neither
        // sprite nor live pixels keeps the full rectangle.
        if (img->preserveAspect && tex.width > 0 && tex.height > 0 && (live || !img->sprite.empty())) {
            const float aspect = static_cast<float>(tex.width) / static_cast<float>(tex.height);
            if (r.width / r.height > aspect) {
                const float w = r.height * aspect;
                r.x += (r.width - w) * 0.5f;
                r.width = w;
            } else {
                const float h = r.width / aspect;
                r.y += (r.height - h) * 0.5f;
                r.height = h;
            }
        }
        float u1 = 1;
        // Done after the aspect fit, so the fill is a share of the visible picture and not of the
        // whole rectangle.
        if (img->type == ImageType::Filled) {
            // Filled from the left.
            const float f = std::clamp(img->fillAmount, 0.0f, 1.0f);
            r.width *= f;
            u1 = f;
        }
        Quad(r, col, tex.id, 0, 0, u1, 1, img->Object()->EulerAngles().z);
        return;
    }
    if (auto* text = dynamic_cast<Text*>(&c)) {
        Color col = text->color;
        col.a = text->DrawnAlpha();
        if (col.a <= 0 || text->GetText().empty()) return;
        Switch(_font.Texture());
        _font.Layout(text->GetText(), text->ScreenRect(), static_cast<float>(text->fontSize), text->alignment,
                     col, _verts);
        // Layout writes straight into _verts, so the run is closed here. If the font did not load
        // the run stays empty and Flush passes over it.
        _runs.back().count = _verts.size() - _runs.back().first;
        return;
    }
}

// Depth first, with an object's own components before its children, so children paint over their
// parent and later siblings over earlier ones. `root` is true only for the canvas that
// DrawCanvases starts from, which lets one with overrideSorting draw in its own turn.
void GlInterface::Walk(const SceneObject& obj, bool root) {
    if (!obj.ActiveInHierarchy()) return;
    if (auto* cv = obj.GetComponent<Canvas>()) {
        // A canvas of its own order is drawn in its own turn.
        if (!root && cv->overrideSorting) return;
        // Returning here leaves out the whole subtree, not just this object's components.
        if (!cv->Enabled()) return;
    }
    for (const auto& c : obj.Components()) DrawElement(*c);
    for (const SceneObject* child : obj.Children()) Walk(*child, false);
}

void GlInterface::DrawCanvases(Runtime& rt, int width, int height) {
    _verts.clear();
    _runs.clear();
    _canvases.clear();
    rt.ForEachObject([&](SceneObject& o) {
        if (!o.ActiveInHierarchy()) return;
        auto* cv = o.GetComponent<Canvas>();
        if (!cv || !cv->Enabled()) return;
        bool nested = false;
        for (const SceneObject* p = o.Parent(); p; p = p->Parent())
            if (p->GetComponent<Canvas>()) nested = true;
        // Such a canvas is reached by the walk from the one above it; listing it here as well
        // would paint it twice.
        if (nested && !cv->overrideSorting) return;
        // A nested canvas with its own order starts its own walk, which does not pass through its
        // parents, so a disabled canvas above it has to be noticed here.
        if (nested && o.Parent() && !CanvasEnabledAbove(*o.Parent())) return;
        _canvases.push_back(cv);
    });
    // Stable, so canvases of equal order keep the order in which ForEachObject visited them.
    std::stable_sort(_canvases.begin(), _canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* cv : _canvases) Walk(*cv->Object(), true);
    Flush(width, height);
}

void GlInterface::DrawGui(int width, int height) {
    _verts.clear();
    _runs.clear();
    // Used to flip y: on a screen 720 high, a call at y 10 with height 20 gets its bottom edge at
    // 690.
    const float h = static_cast<float>(Screen::Height());
    for (const GuiDrawCall& call : GUI::DrawCalls()) {
        // The GUI pass measures from the top left, y down.
        Rect r{call.rect.x, h - call.rect.y - call.rect.height, call.rect.width, call.rect.height};
        Quad(r, call.color, _textures.Get(call.texture).id);
    }
    Flush(width, height);
}

void GlInterface::DrawLoading(const std::string& scene, float progress, int width, int height) {
    _verts.clear();
    _runs.clear();
    const float sw = static_cast<float>(Screen::Width()), sh = static_cast<float>(Screen::Height());
    const GLuint white = _textures.White().id;
    const Rect bar{sw * 0.25f, sh * 0.45f, sw * 0.5f, 18};
    // The backing goes first, 3 units larger on each side, so that it remains visible as a border
    // around the bar painted over it.
    Quad({bar.x - 3, bar.y - 3, bar.width + 6, bar.height + 6}, {0.3f, 0.35f, 0.4f, 1}, white);
    Quad({bar.x, bar.y, bar.width * std::clamp(progress, 0.0f, 1.0f), bar.height}, {0.95f, 0.8f, 0.25f, 1},
         white);
    Switch(_font.Texture());
    _label = "Loading " + scene + " ...";
    _font.Layout(_label, {bar.x, bar.y + 30, bar.width, 40}, 24, TextAnchor::MiddleCenter, Color::White(),
                 _verts);
    _runs.back().count = _verts.size() - _runs.back().first;
    Flush(width, height);
}

void GlInterface::Flush(int width, int height) {
    // Reset ahead of the early return, so an empty batch reports no draw calls and each Flush
    // counts only its own.
    _drawCalls = 0;
    if (_verts.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that painting over an opaque frame leaves it opaque: half alpha
    // over 1 gives 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, width, height);
    glUseProgram(_program);
    // Elements are placed in screen units; the drawable may have more pixels (high DPI).
    glUniform2f(_uScreen, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
    glUniform1i(_uTex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    const size_t bytes = _verts.size() * sizeof(Vertex);
    // glBufferSubData cannot write past the buffer's storage, so it is enlarged first. Taking
    // twice the need keeps a slowly growing interface from reallocating every frame.
    if (bytes > _vboCapacity) {
        _vboCapacity = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vboCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), _verts.data());
    for (const Run& run : _runs) {
        if (run.count == 0) continue;
        glBindTexture(GL_TEXTURE_2D, run.texture);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
        ++_drawCalls;
    }
    // Blending is switched off again, but depth testing and culling stay disabled, so code that
    // needs them afterwards must enable them itself.
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

}  // namespace hp::gl
