#pragma once
// Draws the 3-D view: every enabled camera by depth into its rectangle, cleared to its
// background colour, with a sky, the meshes of the renderers (primitives), the shapes of
// colliders that have no renderer, the figures of characters and cars, the water surfaces of
// seas on their waves, lit by the sun (the first directional light, or a default one), up to
// eight point and spot lights, and fog.
//
// Everything to draw is gathered once a frame into DrawItems from component state (Collect);
// a new kind of component is drawn by adding what it shows there.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/render/gl/GlFigures.h"
#include "host/render/gl/GlMath.h"
#include "host/render/gl/GlMeshes.h"
#include "host/render/gl/GlTextures.h"

namespace hp {
class Runtime;
class Camera;
class SceneObject;
class Material;
class LineRenderer;
class Ocean;
}  // namespace hp

namespace hp::gl {

struct DrawItem {
    const GpuMesh* mesh = nullptr;
    Mat4 model;
    float normal[9];
    Color color;
    Vec3 emission;
    GLuint texture = 0;
    int layer = 0;
    bool transparent = false;
    float sortDepth = 0;  // distance from the camera, for transparent items
    // The object it belongs to, when it may join the static batches (a still object's own
    // renderer or collider shape); none for figures and effects.
    const SceneObject* owner = nullptr;
};

struct FrameStats {
    int drawCalls = 0;
    long triangles = 0;
};

class GlScene {
public:
    GlScene(TextureLibrary& textures, bool desktop);
    ~GlScene();
    // Draws every camera into the drawable of `width` x `height` pixels (`fbo` bound).
    void Draw(Runtime& rt, int width, int height);
    const FrameStats& Stats() const { return _stats; }
    // Colliders' boxes, walkers' paths and recorded debug lines over the scene (F4).
    void SetDebugShapes(bool on) { _debugShapes = on; }

    // For component drawers: a primitive mesh placed by `model`, coloured.
    void AddShape(const char* primitive, const Mat4& model, Color color, int layer, Vec3 emission = {});

private:
    struct LightData {
        Vec3 pos, dir, color;
        float range, cosOuter;  // cosOuter < -1: a point light
    };
    struct View {
        Mat4 view, proj, viewProj;
        Vec3 pos;
        Color background;
        int cullingMask = -1;
        bool orthographic = false;
        float farClip = 1000;
    };
    void Collect(Runtime& rt);
    void CollectObject(SceneObject& obj);
    void AddMaterialItem(const GpuMesh* mesh, const Mat4& model, Quat rot, Vec3 scale, const Material* m,
                         int layer);
    // A flat renderer under a sea is drawn as a grid lifted to the sea's wave heights now, so
    // the water moves as the floating bodies feel it.
    void AddWaterSurface(const SceneObject& obj, const GpuMesh& shape, const Ocean& sea, const Material* m);
    void DrawView(const View& v, int px, int py, int pw, int ph);
    // The sun's depth map around `focus`, for the shadows of everything solid.
    void ShadowPass(Vec3 focus);
    void DrawSky(const View& v);
    void SetupView(const View& v);
    void DrawItems(const View& v, bool transparent);
    // Particles and lines: unlit, see-through geometry rebuilt every frame into one buffer.
    void CollectEffects();
    // Geometry that has not changed for a while is merged into one mesh per layer and
    // texture, so draw calls grow with materials rather than objects.
    void Batch();
    void RebuildBatches();
    void AddCross(Vec3 a, Vec3 b, float wa, float wb, Color ca, Color cb);
    void DrawEffects(const View& v);

    TextureLibrary& _textures;
    MeshLibrary _meshes;
    struct Uniforms {
        GLint viewProj, model, normal, color, emission, tex, useTex, sunDir, sunColor, ambient, lightCount,
            lightPos, lightColor, lightDir, camPos, fogColor, fog, unlit, shadowMap, shadowMat, shadowOn;
    };
    // The lit program comes in variants by how many point and spot lights its loop may visit: a
    // software rasteriser runs every turn of a loop whose end is a uniform, so a scene without
    // such lights must not pay for eight. Made when first needed.
    static constexpr int kLightBounds[] = {0, 2, 4, 8};
    struct LitProgram {
        GLuint id = 0;
        Uniforms u{};
    };
    LitProgram _lit[4];
    // Makes the variant for `lights` the one drawn with (_program, _u).
    void UseLightCount(int lights);
    bool _desktop = false;
    GLuint _program = 0, _skyProgram = 0, _skyVao = 0, _skyVbo = 0;
    Uniforms _u{};
    GLint _uSkyInv = -1, _uSkyTop = -1, _uSkyHorizon = -1;
    std::vector<DrawItem> _items;
    std::vector<const DrawItem*> _sorted;
    std::vector<LightData> _lights;
    std::vector<Camera*> _cameras;
    Vec3 _sunDir{0.4f, -0.8f, 0.45f};
    Vec3 _sunColor{1, 0.97f, 0.9f};
    bool _sunSet = false;
    FrameStats _stats;
    GlFigures _figures;
    bool _debugShapes = false;
    static constexpr int kShadowSize = 1024;
    static constexpr float kShadowReach = 45.0f;  // half the side of the shadowed square, metres
    GLuint _depthProgram = 0, _shadowFbo = 0, _shadowTex = 0;
    GLint _uDepthVP = -1, _uDepthModel = -1;
    bool _shadowReady = false, _shadowOn = false;
    Mat4 _shadowMat;
    std::vector<const SceneObject*> _figureRoots;  // figures whose children are not drawn
    struct DebugSegment {
        Vec3 a, b;
        Color color;
    };
    std::vector<DebugSegment> _debugLines;
    struct OwnerState {
        uint64_t hash = 0, lastHash = 0;
        int stableFrames = 0;
        uint64_t seen = 0;
    };
    struct StaticBatch {
        std::unique_ptr<GpuMesh> mesh;
        GLuint texture = 0;
        Vec3 emission;
        int layer = 0;
    };
    std::unordered_map<const SceneObject*, OwnerState> _owners;
    std::vector<StaticBatch> _batches;
    std::vector<DrawItem> _staticItems;  // what the batches were built from
    uint64_t _batchSignature = 0, _frameNo = 0;
    const SceneObject* _collecting = nullptr;
    GpuMesh _fx;
    std::vector<Vertex> _fxVerts;
    std::vector<uint32_t> _fxIndices;
    std::vector<const LineRenderer*> _lines;
    // Runs of the effect buffer's indices by layer, so each camera draws only the layers it sees.
    struct FxRun {
        int layer;
        uint32_t first, count;
    };
    std::vector<FxRun> _fxRuns;
    void MarkFxLayer(int layer);
    // One streamed mesh per water surface drawn; kept, so steady frames allocate nothing.
    static constexpr int kWaterCells = 128;  // a side; a 240 m sea gets cells under 2 m
    std::vector<std::unique_ptr<GpuMesh>> _water;
    size_t _waterUsed = 0;
    std::vector<Vertex> _waterVerts;
    std::vector<uint32_t> _waterIndices;
    float _dt = 0;
    double _time = 0;
};

}  // namespace hp::gl
