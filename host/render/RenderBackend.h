#pragma once
// Where frames are drawn. The headless backend draws nothing; a window backend draws the
// scene through every enabled camera (Camera::All, by depth), the interface canvases, and
// then the immediate-mode GUI calls of the frame (GUI::DrawCalls, after the scripts' OnGUI).

namespace hp {

class Runtime;

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // Step 7 of the frame, before the scripts' GUI pass: the 3-D view and the interface.
    virtual void DrawScene(Runtime& rt) = 0;
    // End of the frame: the GUI pass is complete; draw it and show the frame.
    virtual void Present(Runtime& rt) = 0;
};

class NullRenderBackend : public RenderBackend {
public:
    void DrawScene(Runtime&) override {}
    void Present(Runtime&) override {}
};

}  // namespace hp
