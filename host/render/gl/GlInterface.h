#pragma once
// Draws the interface: every enabled canvas by sorting order, its elements in tree order
// (children over parents, later siblings over earlier ones), then the immediate-mode GUI pass's
// textures. Everything is batched into one vertex stream, one draw per texture change.
//
// A new kind of element is drawn by adding it to DrawElement (it receives the element's
// rectangle, its drawn alpha and the batch).

#include <string>
#include <vector>

#include "host/render/gl/GlFont.h"
#include "host/render/gl/GlMeshes.h"
#include "host/render/gl/GlTextures.h"
#include "platform/SceneObject.h"

namespace hp {
class Runtime;
class Canvas;
class Component;
}  // namespace hp

namespace hp::gl {

class GlInterface {
public:
    GlInterface(TextureLibrary& textures, bool desktop);
    ~GlInterface();
    // The canvases (step 7, after the 3-D view).
    void DrawCanvases(Runtime& rt, int width, int height);
    // The loading panel: "Loading NAME", a bar `progress` full.
    void DrawLoading(const std::string& scene, float progress, int width, int height);
    // The immediate-mode GUI pass (end of the frame).
    void DrawGui(int width, int height);
    int DrawCalls() const { return _drawCalls; }

    // Batch building, for element drawers.
    // turnDegrees: counter-clockwise about the rectangle's middle.
    void Quad(Rect r, Color c, GLuint texture, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
              float turnDegrees = 0);

private:
    void Walk(const SceneObject& obj, bool root);
    void DrawElement(Component& c);
    void Flush(int width, int height);
    void Switch(GLuint texture);

    TextureLibrary& _textures;
    GlFont _font;
    GLuint _program = 0, _vao = 0, _vbo = 0;
    GLint _uScreen = -1, _uTex = -1;
    struct Run {
        GLuint texture;
        size_t first, count;
    };
    std::vector<Vertex> _verts;
    std::vector<Run> _runs;
    std::vector<Canvas*> _canvases;
    std::string _label;
    size_t _vboCapacity = 0;
    int _drawCalls = 0;
    float _scaleX = 1, _scaleY = 1;  // screen pixels to drawable pixels
};

}  // namespace hp::gl
