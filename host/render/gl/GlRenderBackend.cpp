/*
 * Turns a Runtime frame into GL output in two calls: DrawScene binds the context's framebuffer and
 * draws the world and the canvases, then Present adds the GUI and the debug overlay, may save a
 * screenshot, and swaps. Both ask Drawing first, so a skipped frame is neither drawn nor swapped.
 * _stats starts afresh in DrawScene and grows in Present, so the two belong in that order.
 * DrawLoadingPanel stands outside this pair, with its own clear and swap.
 */
#include "host/render/gl/GlRenderBackend.h"

#include <stb_image_write.h>

#include "host/render/gl/GlDebugOverlay.h"
#include "host/render/gl/GlInterface.h"
#include "host/render/gl/SdlWindow.h"
#include "host/scene/Runtime.h"
#include "platform/Device.h"
#include "platform/Rendering.h"

namespace hp::gl {

GlRenderBackend::GlRenderBackend(std::unique_ptr<GlContext> context, GlRenderOptions opts)
    : _context(std::move(context)), _opts(std::move(opts)) {
    // The library comes first because the scene and the interface are both built on a reference to
    // it; the destructor releases them in the opposite order.
    _textures = std::make_unique<TextureLibrary>(_opts.contentDir + "/textures");
    _scene = std::make_unique<GlScene>(*_textures, _context->Desktop());
    _ui = std::make_unique<GlInterface>(*_textures, _context->Desktop());
    if (auto* w = dynamic_cast<SdlWindow*>(_context.get()))
        _overlay = std::make_unique<GlDebugOverlay>(w->Handle(), w->Desktop());
    int w, h;
    _context->DrawableSize(w, h);
    Screen::SetResolution(w, h);
}

GlRenderBackend::~GlRenderBackend() {
    // GL objects go while their context is still there.
    _overlay.reset();
    _ui.reset();
    _scene.reset();
    _textures.reset();
}

bool GlRenderBackend::Drawing(const Runtime& rt) const {
    // By default each frame is drawn; with onlyScreenshotFrame set, just the one whose count
    // equals screenshotFrame.
    return !_opts.onlyScreenshotFrame || rt.FrameCount() == _opts.screenshotFrame;
}

void GlRenderBackend::DrawScene(Runtime& rt) {
    if (!Drawing(rt)) return;
    int w, h;
    _context->DrawableSize(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, _context->Framebuffer());
    _scene->Draw(rt, w, h);
    _ui->DrawCanvases(rt, w, h);
    _stats = _scene->Stats();
    _stats.drawCalls += _ui->DrawCalls();
}

void GlRenderBackend::Present(Runtime& rt) {
    if (!Drawing(rt)) return;
    int w, h;
    _context->DrawableSize(w, h);
    _ui->DrawGui(w, h);
    _stats.drawCalls += _ui->DrawCalls();
    if (_overlay) {
        _overlay->Frame(rt, _stats, w, h);
        // The scene of this frame is already drawn, so a change of the switch shows from the next
        // one.
        _scene->SetDebugShapes(_overlay->Shapes());
    }
    if (!_opts.screenshotFile.empty() && rt.FrameCount() == _opts.screenshotFrame) {
        std::vector<unsigned char> px;
        // Read before the swap, as the back buffer's contents are undefined after it.
        ReadPixels(px, w, h);
        _shotWritten = WritePng(_opts.screenshotFile, px, w, h);
        if (!_shotWritten) {
            _shotError = "--screenshot " + _opts.screenshotFile + ": cannot be written";
            Debug::LogError(_shotError);
        }
    }
    _context->Swap();
}

void GlRenderBackend::DrawLoadingPanel(const std::string& scene, float progress) {
    int w, h;
    _context->DrawableSize(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, _context->Framebuffer());
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glClearColor(0.05f, 0.07f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    _ui->DrawLoading(scene, progress, w, h);
    _context->Swap();
}

void GlRenderBackend::ReadPixels(std::vector<unsigned char>& rgba, int& width, int& height) const {
    _context->DrawableSize(width, height);
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, _context->Framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL reads bottom row first.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> tmp(row);
    // Swaps rows from both ends inwards. With height 5, rows 0 and 4 change places, then 1 and 3,
    // and the middle row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = &rgba[static_cast<size_t>(y) * row];
        unsigned char* b = &rgba[static_cast<size_t>(height - 1 - y) * row];
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    // The picture is opaque whatever blending left in the alpha channel.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

bool WritePng(const std::string& file, const std::vector<unsigned char>& rgba, int width, int height) {
    return stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace hp::gl
