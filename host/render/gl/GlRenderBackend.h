#pragma once
// The render backend on GL: the 3-D view and the interface at step 7, the GUI pass at the end
// of the frame, then the frame is shown (and, at the chosen frame, written as a PNG).

#include <memory>
#include <string>

#include "host/render/RenderBackend.h"
#include "host/render/gl/GlContext.h"
#include "host/render/gl/GlScene.h"

namespace hp::gl {

class GlInterface;
class GlDebugOverlay;

struct GlRenderOptions {
    std::string contentDir;      // textures in <contentDir>/textures
    std::string screenshotFile;  // empty: none
    uint64_t screenshotFrame = 0;
    // Draw only the frame of the screenshot (a headless run that wants one picture).
    bool onlyScreenshotFrame = false;
};

class GlRenderBackend : public RenderBackend {
public:
    // Throws std::runtime_error when the shaders cannot be built.
    GlRenderBackend(std::unique_ptr<GlContext> context, GlRenderOptions opts);
    ~GlRenderBackend() override;
    void DrawScene(Runtime& rt) override;
    void Present(Runtime& rt) override;

    // Whether the screenshot was written (false until then, or when writing failed).
    bool ScreenshotWritten() const { return _shotWritten; }
    const std::string& ScreenshotError() const { return _shotError; }
    const FrameStats& Stats() const { return _stats; }
    GlContext& Context() { return *_context; }
    // A loading panel over the whole window: the scene's name and a bar `progress` (0..1) full,
    // shown at once.
    void DrawLoadingPanel(const std::string& scene, float progress);
    // Reads the drawn frame (RGBA, top row first).
    void ReadPixels(std::vector<unsigned char>& rgba, int& width, int& height) const;

private:
    bool Drawing(const Runtime& rt) const;
    std::unique_ptr<GlContext> _context;
    GlRenderOptions _opts;
    std::unique_ptr<TextureLibrary> _textures;
    std::unique_ptr<GlScene> _scene;
    std::unique_ptr<GlInterface> _ui;
    std::unique_ptr<GlDebugOverlay> _overlay;  // in a window only
    FrameStats _stats;
    bool _shotWritten = false;
    std::string _shotError;
};

// Writes RGBA pixels (top row first) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& file, const std::vector<unsigned char>& rgba, int width, int height);

}  // namespace hp::gl
