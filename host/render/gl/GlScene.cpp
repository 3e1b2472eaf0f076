/*
 * Draws the 3-D world of a Runtime with OpenGL. Draw first has Collect walk the scene objects and
 * turn them into a flat list of draw items, lights and effect geometry; Batch then replaces the
 * items that have stayed the same for a while with merged meshes. Next the lit program is picked
 * by the number of lights, the sun's depth map is drawn, and DrawView paints the cameras in order
 * of depth: solids, sky, see-through items, effects. These lists are members that Collect refills
 * and the later steps read, so Collect has to run first.
 */
#include "host/render/gl/GlScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/scene/Runtime.h"
#include "platform/CharacterMotor.h"
#include "platform/DebugDraw.h"
#include "platform/Floating.h"
#include "platform/Meshes.h"
#include "platform/Navigation.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

namespace hp::gl {
namespace {

// The normal has a matrix of its own because uModel would tilt it under uneven scale. The vertex
// colour is passed on so that a merged mesh can carry the colours of its pieces.
const char* kVertex = R"(
in vec3 aPos; in vec3 aNormal; in vec2 aUv; in vec4 aColor;
uniform mat4 uViewProj; uniform mat4 uModel; uniform mat3 uNormal;
out vec3 vWorld; out vec3 vNormal; out vec2 vUv; out vec4 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz; vNormal = uNormal * aNormal; vUv = aUv; vColor = aColor;
    gl_Position = uViewProj * w;
})";

// Light is ambient plus sun plus up to MAX_LIGHTS lamps. A lamp fades with the square of (1 -
// distance / range), so at half its range a quarter is left. A spot also fades in over 0.05 of
// cosine from its edge: with a full angle of 60 degrees it starts at 0.866 and is full at 0.916.
// SunLight shifts the point 0.04 along its normal and takes 0.002 off its depth, so that a surface
// does not shadow itself; points outside the map count as lit. Fog is off unless its end lies
// beyond its start.
const char* kFragment = R"(
in vec3 vWorld; in vec3 vNormal; in vec2 vUv; in vec4 vColor;
uniform vec4 uColor; uniform vec3 uEmission;
uniform sampler2D uTex; uniform float uUseTex; uniform float uUnlit;
uniform vec3 uSunDir; uniform vec3 uSunColor; uniform vec3 uAmbient;
uniform int uLightCount;  // at most MAX_LIGHTS, which the program is built with
uniform vec4 uLightPos[8];   // xyz position, w range
uniform vec4 uLightColor[8]; // rgb colour x intensity, w cosine of the spot's half angle (< -1: point)
uniform vec3 uLightDir[8];
uniform vec3 uCamPos; uniform vec3 uFogColor; uniform vec2 uFog; // start, end
uniform highp sampler2DShadow uShadowMap; uniform mat4 uShadowMat; uniform float uShadowOn;
out vec4 oColor;
// How much of the sun reaches this point: four taps of the sun's depth map.
float SunLight(vec3 n) {
    if (uShadowOn < 0.5) return 1.0;
    vec4 sp = uShadowMat * vec4(vWorld + n * 0.04, 1.0);
    vec3 p = sp.xyz / sp.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float s = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(float(i % 2) - 0.5, float(i / 2) - 0.5) * (1.5 / 1024.0);
        s += texture(uShadowMap, vec3(p.xy + o, p.z - 0.002));
    }
    return s * 0.25;
}
void main() {
    vec4 base = uColor * vColor;
    if (uUseTex > 0.5) base *= texture(uTex, vUv);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float lambert = max(dot(n, -uSunDir), 0.0);
    vec3 light = uAmbient + uSunColor * lambert * (lambert > 0.0 ? SunLight(n) : 1.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= uLightCount) break;
        vec3 d = uLightPos[i].xyz - vWorld;
        float dist = length(d);
        vec3 l = d / max(dist, 1e-4);
        float fall = clamp(1.0 - dist / uLightPos[i].w, 0.0, 1.0);
        fall *= fall;
        if (uLightColor[i].w > -1.5) {
            float c = dot(-l, normalize(uLightDir[i]));
            fall *= smoothstep(uLightColor[i].w, uLightColor[i].w + 0.05, c);
        }
        light += uLightColor[i].rgb * max(dot(n, l), 0.0) * fall;
    }
    vec3 c = uUnlit > 0.5 ? base.rgb : base.rgb * light + uEmission;
    float f = uFog.y > uFog.x ? clamp((length(vWorld - uCamPos) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0) : 0.0;
    oColor = vec4(mix(c, uFogColor, f), base.a);
})";

// The sky: a gradient from the horizon up, behind everything.
const char* kDepthVertex = R"(
in vec3 aPos;
uniform mat4 uViewProj; uniform mat4 uModel;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); })";
// Empty on purpose: the depth pass has no colour target, and the depth is written without the
// shader's help.
const char* kDepthFragment = R"(
void main() {})";

// With z and w both 1 the sky lands at depth 1, the far plane. Under GL_LEQUAL it then passes just
// where the depth buffer still holds its cleared value.
const char* kSkyVertex = R"(
in vec3 aPos;
out vec2 vNdc;
void main() { vNdc = aPos.xy; gl_Position = vec4(aPos.xy, 1.0, 1.0); })";

// The view ray is the difference of the pixel's points on the far and near planes, both taken back
// through uInv. Upwards the colour runs from uHorizon to uTop and gets there at d.y = 0.4; the
// square root makes it change fastest near the horizon, so d.y = 0.1 gives t = 0.25 and is already
// halfway. Downwards the horizon colour darkens from 0.85 to 0.55 of itself at d.y = -0.5.
const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInv; uniform vec3 uTop; uniform vec3 uHorizon;
out vec4 oColor;
void main() {
    vec4 a = uInv * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInv * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(b.xyz / b.w - a.xyz / a.w);
    float t = clamp(d.y * 2.5, 0.0, 1.0);
    vec3 below = mix(uHorizon * 0.85, uHorizon * 0.55, clamp(-d.y * 2.0, 0.0, 1.0));
    oColor = vec4(d.y >= 0.0 ? mix(uHorizon, uTop, sqrt(t)) : below, 1.0);
})";

// World distances from the camera: at 190, the middle of the two, a surface is half fog. SetupView
// pulls both in for a camera with a short far plane.
constexpr float kFogStart = 60.0f, kFogEnd = 320.0f;

Vec3 Rgb(Color c) { return {c.r, c.g, c.b}; }
// Moves the colour towards white: t = 0 leaves it as it is, t = 1 gives white.
Color Brighter(Color c, float t) { return Color::Lerp(c, Color::White(), t); }

// Inverse of a general 4x4 matrix (for the sky's view rays).
Mat4 Inverse(const Mat4& a) {
    // Cofactor method: inv collects the signed 3x3 minors in transposed places, the determinant is
    // the sum of four matrix entries times their cofactors, and dividing by it gives the inverse.
    const float* m = a.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Mat4 r;
    // A matrix with almost no determinant has no usable inverse. The result is then a default
    // Mat4, which this file uses elsewhere as the identity, instead of huge or infinite numbers.
    if (std::fabs(det) < 1e-12f) return r;
    det = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
    return r;
}

// What a collider without a renderer looks like: ground flat and dark, the rest light.
Color ColliderColor(const SceneObject& obj, Vec3 size) {
    // Flatness is tested before the layer, so a flat Shootable piece still looks like ground. A 4
    // x 0.2 x 4 slab counts as flat (0.2 < 1.2), a unit cube does not (1 > 0.3).
    if (size.y < 0.3f * std::max(size.x, size.z)) return {0.36f, 0.38f, 0.36f, 1};
    if (obj.Layer() == Layers::Shootable) return {0.62f, 0.45f, 0.32f, 1};
    return {0.72f, 0.68f, 0.6f, 1};
}

}  // namespace

// Chooses the lit program with the smallest light bound that holds `lights`, or the last one when
// none does, and makes it current in _program and _u. Variants are built at first use and kept, so
// a scene with few lights runs a short loop per pixel. The uniform locations belong to one
// program, so _program and _u must change together.
void GlScene::UseLightCount(int lights) {
    size_t v = 0;
    while (v + 1 < std::size(kLightBounds) && kLightBounds[v] < lights) ++v;
    LitProgram& p = _lit[v];
    if (!p.id) {
        const std::string body = "#define MAX_LIGHTS " + std::to_string(kLightBounds[v]) + "\n" + kFragment;
        p.id = BuildProgram(kVertex, body.c_str(), _desktop);
        auto u = [&](const char* n) { return glGetUniformLocation(p.id, n); };
        // The order here has to match the order of the fields in the uniform struct, since the
        // values are assigned by position.
        p.u = {u("uViewProj"),   u("uModel"),    u("uNormal"),     u("uColor"),     u("uEmission"),
               u("uTex"),        u("uUseTex"),   u("uSunDir"),     u("uSunColor"),  u("uAmbient"),
               u("uLightCount"), u("uLightPos"), u("uLightColor"), u("uLightDir"),  u("uCamPos"),
               u("uFogColor"),   u("uFog"),      u("uUnlit"),      u("uShadowMap"), u("uShadowMat"),
               u("uShadowOn")};
    }
    _program = p.id;
    _u = p.u;
}

GlScene::GlScene(TextureLibrary& textures, bool desktop) : _textures(textures), _desktop(desktop) {
    // Builds the smallest variant at once, so a broken lit shader shows up at construction and
    // _program is set before the first Draw.
    UseLightCount(0);
    _skyProgram = BuildProgram(kSkyVertex, kSkyFragment, desktop);
    _uSkyInv = glGetUniformLocation(_skyProgram, "uInv");
    _uSkyTop = glGetUniformLocation(_skyProgram, "uTop");
    _uSkyHorizon = glGetUniformLocation(_skyProgram, "uHorizon");
    _depthProgram = BuildProgram(kDepthVertex, kDepthFragment, desktop);
    _uDepthVP = glGetUniformLocation(_depthProgram, "uViewProj");
    _uDepthModel = glGetUniformLocation(_depthProgram, "uModel");
    glGenTextures(1, &_shadowTex);
    glBindTexture(GL_TEXTURE_2D, _shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The shader reads this texture through a sampler2DShadow, which needs compare mode: a lookup
    // returns how far the reference depth passes the test, not the stored depth. With linear
    // filtering the results of neighbouring texels are blended, which softens the edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    GLint previous = 0;
    // The context may draw into a framebuffer of its own, so the binding is remembered and put
    // back instead of being set to 0.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &_shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowTex, 0);
    const GLenum none = GL_NONE;
    // The framebuffer has a depth attachment and no colour, so drawing and reading of colour are
    // both switched off.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    // If the driver refuses this framebuffer, ShadowPass returns early and the scene is drawn
    // without shadows.
    _shadowReady = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // One triangle that covers the screen.
    const float tri[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    glGenVertexArrays(1, &_skyVao);
    glGenBuffers(1, &_skyVbo);
    glBindVertexArray(_skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, _skyVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindVertexArray(0);
}

GlScene::~GlScene() {
    // Variants are built on demand, so some slots may still be without a program.
    for (const LitProgram& p : _lit)
        if (p.id) glDeleteProgram(p.id);
    glDeleteProgram(_skyProgram);
    glDeleteVertexArrays(1, &_skyVao);
    glDeleteBuffers(1, &_skyVbo);
    glDeleteProgram(_depthProgram);
    glDeleteFramebuffers(1, &_shadowFbo);
    glDeleteTextures(1, &_shadowTex);
}

// Draws the depth of the solid items as seen from the sun into the shadow map, around `focus`, and
// leaves the matrix for the shader in _shadowMat. _shadowOn goes false first and true at the end,
// so an early return means a fully lit frame. The viewport stays at the map's size afterwards;
// DrawView sets its own.
void GlScene::ShadowPass(Vec3 focus) {
    _shadowOn = false;
    if (!_shadowReady) return;
    const Vec3 dir = _sunDir.Normalized();
    // -0.05 is a sun about 3 degrees above the horizon.
    if (dir.y > -0.05f) return;  // a sun at or below the horizon casts nothing worth drawing
    // The eye stands 150 units up the sun's ray and the box reaches from 1 to 300, so the focus
    // lies near the middle of its depth and casters on both sides of it are caught.
    const Vec3 eye = focus - dir * 150.0f;
    // With the sun almost straight overhead, Up is nearly parallel to the view direction and gives
    // no clear roll, so Forward takes its place.
    const Quat look = Quat::LookRotation(dir, std::fabs(dir.y) > 0.99f ? Vec3::Forward() : Vec3::Up());
    const Mat4 vp = Mat4::Ortho(-kShadowReach, kShadowReach, -kShadowReach, kShadowReach, 1.0f, 300.0f) *
                    Mat4::View(eye, look);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    // Clearing obeys the scissor box and the depth mask, so both are put right before glClear;
    // otherwise old depth could stay in the map.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // No culling: flat pieces (a plane, a quad) cast too.
    glDisable(GL_CULL_FACE);
    glUseProgram(_depthProgram);
    glUniformMatrix4fv(_uDepthVP, 1, GL_FALSE, vp.m);
    for (const DrawItem& it : _items) {
        // A see-through item would cast a solid shadow, so it casts none. Layers are not looked at
        // here: one map serves the views of the whole frame.
        if (it.transparent) continue;
        glUniformMatrix4fv(_uDepthModel, 1, GL_FALSE, it.model.m);
        glBindVertexArray(it.mesh->vao);
        glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        ++_stats.drawCalls;
    }
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    _shadowMat = vp;
    _shadowOn = true;
}

// Adds a primitive without a material; an unknown primitive name adds nothing. The item takes its
// owner from _collecting, which decides whether Batch may merge it.
void GlScene::AddShape(const char* primitive, const Mat4& model, Color color, int layer, Vec3 emission) {
    const GpuMesh* mesh = _meshes.Primitive(primitive);
    if (!mesh) return;
    DrawItem& it = _items.emplace_back();
    it.mesh = mesh;
    it.model = model;
    // Shapes are placed by rotation and scale only, so the model's upper 3x3 with its columns
    // normalised is a fine normal matrix.
    for (int col = 0; col < 3; ++col) {
        Vec3 c{model.at(0, col), model.at(1, col), model.at(2, col)};
        const float len2 = Vec3::Dot(c, c);
        // A column is a unit direction times its scale s, and dividing by s squared leaves
        // direction / s, which is what a normal needs under uneven scale. With s = 2 the column
        // has length 2 and ends up with length 0.5. A zero column is left at zero rather than
        // divided by zero.
        if (len2 > 0) c = c * (1.0f / len2);
        const size_t k = static_cast<size_t>(col) * 3;
        it.normal[k] = c.x;
        it.normal[k + 1] = c.y;
        it.normal[k + 2] = c.z;
    }
    it.color = color;
    it.emission = emission;
    it.texture = 0;
    it.layer = layer;
    it.transparent = color.a < 0.999f;
    it.owner = _collecting;
}

// Adds a mesh with the look of its material. Without a material, or for properties it lacks, the
// item stays white, unlit by emission and untextured.
void GlScene::AddMaterialItem(const GpuMesh* mesh, const Mat4& model, Quat rot, Vec3 scale, const Material* m,
                              int layer) {
    DrawItem& it = _items.emplace_back();
    it.mesh = mesh;
    it.model = model;
    NormalMatrix(rot, scale, it.normal);
    it.color = Color::White();
    it.emission = {};
    it.texture = 0;
    it.layer = layer;
    if (m) {
        if (m->HasProperty("_Color")) it.color = m->GetColor("_Color");
        // The emission colour counts only while its keyword is on; a material may hold the colour
        // with the effect switched off.
        if (m->IsKeywordEnabled("_EMISSION")) it.emission = Rgb(m->GetColor("_EmissionColor"));
        if (Texture t = m->GetTexture("_MainTex")) it.texture = _textures.Get(t.name).id;
    }
    // Decided by the colour's alpha alone, with a little room for rounding. The flag sends the
    // item to the sorted, blended pass and keeps it out of shadows and batches.
    it.transparent = it.color.a < 0.999f;
    it.owner = _collecting;
}

// Turns one active object into draw items, lights and lines. The first loop takes what its
// components ask for; debug outlines follow, before the early returns, so drawn objects get them
// too. An object without a renderer then falls back to a figure or to the shapes of its colliders.
void GlScene::CollectObject(SceneObject& obj) {
    const Vec3 pos = obj.Position();
    const Quat rot = obj.Rotation();
    const Vec3 scale = obj.LossyScale();
    bool drawn = false;
    // Bodies move every step; their geometry never joins a batch.
    _collecting = obj.GetComponentInParent<Rigidbody>() ? nullptr : &obj;
    for (const auto& comp : obj.Components()) {
        Component* c = comp.get();
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* mr = dynamic_cast<MeshRenderer*>(c)) {
            const GpuMesh* mesh = _meshes.Get(mr->mesh);
            // A mesh file that cannot be read stands in as a checkered cube, so it is seen.
            const bool standIn = !mesh && Meshes::IsFile(mr->mesh);
            // Whatever cannot be found is drawn as a cube, but only a name that looks like a mesh
            // file gets the checker texture further down.
            if (!mesh) mesh = _meshes.Primitive("cube");
            const auto& mats = mr->DrawMaterials();
            const Material* mat = mats.empty() ? nullptr : mats.front().get();
            drawn = true;
            const Ocean* sea = obj.GetComponentInParent<Ocean>();
            // A cube or plane under an active sea with waves becomes a moving water grid in place
            // of its plain mesh. A sea without waves keeps the ordinary flat item.
            if (sea && sea->IsActiveAndEnabled() && !sea->waves.empty() &&
                (mr->mesh == "cube" || mr->mesh == "plane")) {
                AddWaterSurface(obj, *mesh, *sea, mat);
                continue;
            }
            AddMaterialItem(mesh, Mat4::TRS(pos, rot, scale), rot, scale, mat, obj.Layer());
            // Relies on AddMaterialItem having just appended the item, and replaces whatever
            // texture the material gave.
            if (standIn) _items.back().texture = _textures.Checker().id;
        } else if (auto* line = dynamic_cast<LineRenderer*>(c)) {
            // Kept for CollectEffects, which makes the ribbons once the walk is over.
            _lines.push_back(line);
            drawn = true;
        } else if (auto* light = dynamic_cast<Light*>(c)) {
            const Vec3 col = Rgb(light->color) * light->intensity;
            if (light->type == LightType::Directional) {
                // The first directional light found is the sun and later ones are ignored. Without
                // one, the default that Collect has set stays.
                if (!_sunSet) {
                    _sunSet = true;
                    _sunDir = obj.Forward();
                    _sunColor = col;
                }
            } else if (_lights.size() < 8) {
                // Half the full angle, as a cosine: a 60 degree spot gives cos 30 = 0.866. A point
                // light gets -2, which no cosine can be, and the shader takes values up to -1.5 as
                // "no cone".
                const float cosOuter =
                    light->type == LightType::Spot ? std::cos(light->spotAngle * 0.5f * kDeg2Rad) : -2.0f;
                // The shader divides by the range, so it is kept above zero. The limit of 8 lights
                // matches the arrays in the shader and in SetupView; further lights are dropped in
                // the order of the walk.
                _lights.push_back({pos, obj.Forward(), col, std::max(light->range, 0.01f), cosOuter});
            }
        }
    }
    if (_debugShapes) {
        for (const auto& comp : obj.Components()) {
            auto* col = dynamic_cast<Collider*>(comp.get());
            if (!col || !col->IsActiveAndEnabled()) continue;
            const Bounds b = col->GetBounds();
            const Vec3 lo = b.center - b.extents, hi = b.center + b.extents;
            const Color c = col->IsTrigger() ? Color{1, 0.8f, 0.1f, 0.9f} : Color{0.2f, 1, 0.3f, 0.9f};
            // Corners 0 to 3 go round the bottom and 4 to 7 stand above them in the same order, so
            // the edge table is four bottom edges, four top edges and four uprights from i to i +
            // 4.
            const Vec3 k[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                               {lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                               {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
            static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
            for (const auto& e : edges) _debugLines.push_back({k[e[0]], k[e[1]], c});
        }
        if (auto* agent = obj.GetComponent<NavMeshAgent>();
            agent && agent->IsActiveAndEnabled() && agent->HasPath()) {
            const Color c{0.2f, 0.6f, 1, 1};
            // Two segments: from the agent to its next position, and from there straight to the
            // destination.
            _debugLines.push_back({pos, agent->NextPosition(), c});
            _debugLines.push_back({agent->NextPosition(), agent->Destination(), c});
        }
    }
    // The second test is for a renderer the loop passed over, such as a disabled one: hiding it
    // must not bring up the collider shapes instead.
    if (drawn || obj.GetComponent<Renderer>()) return;
    if (GlFigures::IsFigure(obj)) {
        // A character seated in a car or a boat has its motor switched off, and sits unseen.
        if (const auto* m = obj.GetComponent<CharacterMotor>(); m && !m->Enabled()) return;
        // Collect skips what lies under the objects in this list. A figure without children has
        // nothing to skip, which keeps the search short.
        if (!obj.Children().empty()) _figureRoots.push_back(&obj);
        // Figures are animated, so their pieces get no owner and stay out of the batches.
        _collecting = nullptr;
        _figures.Add(obj, _dt, _time, *this);
        return;
    }
    // Colliders that nothing draws still show their shape, so the level reads without art; a
    // body whose look is drawn by its children (a boat's hull) shows only that.
    if (obj.GetComponentInChildren<Renderer>()) return;
    for (const auto& comp : obj.Components()) {
        auto* col = dynamic_cast<Collider*>(comp.get());
        if (!col || col->IsTrigger() || !col->IsActiveAndEnabled()) continue;
        if (auto* box = dynamic_cast<BoxCollider*>(col)) {
            // The box size is in local units and is scaled here, then used as the scale of the
            // cube primitive. The centre goes through TransformPoint, which takes care of the
            // offset.
            const Vec3 size = Vec3::Scale(box->Size(), scale);
            const Mat4 model = Mat4::TRS(obj.TransformPoint(box->Center()), rot, size);
            AddShape("cube", model, ColliderColor(obj, size), obj.Layer());
        } else if (auto* sph = dynamic_cast<SphereCollider*>(col)) {
            // A sphere stays round under uneven scale, so the largest axis counts: radius 0.5 with
            // scale (1, 2, 1) gives a diameter of 2.
            const float d = sph->Radius() * 2.0f * std::max({scale.x, scale.y, scale.z});
            AddShape("sphere", Mat4::TRS(obj.TransformPoint(sph->Center()), rot, {d, d, d}),
                     ColliderColor(obj, {d, d, d}), obj.Layer());
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(col)) {
            // A cylinder with a sphere at each end, along the capsule's axis.
            const float r = cap->Radius() * std::max(scale.x, scale.z);
            // The height includes the round ends, so it cannot be less than two radii. At that
            // limit seg is 0 and both spheres meet in one place.
            const float h = std::max(cap->Height() * scale.y, 2 * r);
            Quat axisRot = rot;
            // The shapes are built along local Y. A quarter turn lays that axis along X for
            // direction 0 and along Z for direction 2; which end points where does not matter, as
            // both ends are alike.
            if (cap->Direction() == 0) axisRot = rot * Quat::AngleAxis(90, Vec3::Forward());
            if (cap->Direction() == 2) axisRot = rot * Quat::AngleAxis(90, Vec3::Right());
            const Vec3 centre = obj.TransformPoint(cap->Center());
            const Vec3 axis = axisRot * Vec3::Up();
            const Color colr = ColliderColor(obj, {r * 2, h, r * 2});
            // Half the length of the straight part. For radius 0.5 and height 2 it is 1 - 0.5 =
            // 0.5: the spheres sit 0.5 from the centre and reach to 1, which makes up the full
            // height.
            const float seg = h * 0.5f - r;
            AddShape("cylinder", Mat4::TRS(centre, axisRot, {2 * r, seg, 2 * r}), colr, obj.Layer());
            AddShape("sphere", Mat4::TRS(centre + axis * seg, axisRot, {2 * r, 2 * r, 2 * r}), colr,
                     obj.Layer());
            AddShape("sphere", Mat4::TRS(centre - axis * seg, axisRot, {2 * r, 2 * r, 2 * r}), colr,
                     obj.Layer());
        }
    }
}

// Builds a grid in world space over the top of `shape`, lifts its points by the waves, works out
// the normals and queues it as one item. The vertex buffer is shared by the surfaces of a frame
// and is uploaded before the next one overwrites it.
void GlScene::AddWaterSurface(const SceneObject& obj, const GpuMesh& shape, const Ocean& sea,
                              const Material* m) {
    constexpr int n = kWaterCells, row = n + 1;
    // Meshes are reused from frame to frame; Collect resets _waterUsed. They are held by pointer
    // because draw items keep their addresses, which must not move when the vector grows.
    if (_waterUsed == _water.size()) _water.push_back(std::make_unique<GpuMesh>());
    GpuMesh& mesh = *_water[_waterUsed++];
    // The index list depends on the grid size alone, which is constant, so it is made once for all
    // the surfaces.
    if (_waterIndices.empty()) {
        _waterIndices.reserve(size_t{n} * n * 6);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // a and b are neighbours in x, c and d the same points one step on in z. With n =
                // 2 a row has 3 points, and cell (1, 1) uses 4, 5, 7 and 8. The order a, c, b
                // makes the top the front face.
                const auto a = static_cast<uint32_t>(j * row + i), b = a + 1, c = a + row, d = c + 1;
                _waterIndices.insert(_waterIndices.end(), {a, c, b, b, c, d});
            }
    }
    _waterVerts.resize(size_t{row} * row);
    // The top face of the shape, each point raised by the sea's swell there (its height over
    // the mean level), so a surface placed at the level follows the water exactly.
    const Vec3 lo = shape.boundsMin, hi = shape.boundsMax;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float u = static_cast<float>(i) / n, v = static_cast<float>(j) / n;
            // The point is taken into world space before the height is asked for, since the waves
            // are a function of world position. The normal written below is a placeholder for the
            // next loop.
            Vec3 p = obj.TransformPoint({lo.x + (hi.x - lo.x) * u, hi.y, lo.z + (hi.z - lo.z) * v});
            p.y += sea.HeightAt(p, _time) - sea.level;
            _waterVerts[static_cast<size_t>(j) * row + i] = {p.x, p.y, p.z, 0, 1, 0, u, v, 1, 1, 1, 1};
        }
    auto at = [&](int i, int j) -> const Vertex& {
        // Clamping lets a point on the rim use itself as the missing neighbour, so its slope is
        // measured over one cell instead of two.
        return _waterVerts[static_cast<size_t>(std::clamp(j, 0, n)) * row + std::clamp(i, 0, n)];
    };
    // A second pass, because a normal needs the raised heights of the neighbours on all sides.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const Vertex &l = at(i - 1, j), &r = at(i + 1, j), &b = at(i, j - 1), &f = at(i, j + 1);
            const Vec3 across{r.px - l.px, r.py - l.py, r.pz - l.pz},
                along{f.px - b.px, f.py - b.py, f.pz - b.pz};
            Vec3 nn = Vec3::Cross(along, across).Normalized();
            // A mirrored object turns the cross product over; water is lit from above, so the
            // normal is made to point up.
            if (nn.y < 0) nn = nn * -1.0f;
            Vertex& w = _waterVerts[static_cast<size_t>(j) * row + i];
            w.nx = nn.x, w.ny = nn.y, w.nz = nn.z;
        }
    mesh.Upload(_waterVerts, _waterIndices, true);
    // The vertices are already in world space, hence the identity matrix, no rotation and unit
    // scale.
    AddMaterialItem(&mesh, Mat4{}, Quat{}, {1, 1, 1}, m, obj.Layer());
    // Moves every frame: never part of a static batch.
    _items.back().owner = nullptr;
}

// Empties the lists of the last frame and refills them. _dt and _time are read before the walk
// because figures and water use them during it. Effects come after the walk, which gathers their
// lines, and Batch comes last because it rewrites _items.
void GlScene::Collect(Runtime& rt) {
    _items.clear();
    _waterUsed = 0;
    _lights.clear();
    _lines.clear();
    _debugLines.clear();
    _sunSet = false;
    // A warm sun from above for scenes without a directional light of their own.
    _sunDir = Vec3{0.35f, -0.8f, 0.5f}.Normalized();
    _sunColor = {1.0f, 0.96f, 0.88f};
    _dt = rt.DeltaTime();
    _time = rt.TimeSinceStart();
    _figureRoots.clear();
    // Inactive objects are left out. The parent test below works for a figure that has been
    // visited already, so it depends on parents being visited before their children.
    rt.ForEachObject([&](SceneObject& o) {
        if (!o.ActiveInHierarchy()) return;
        // What lies under a figure is its stand-in look; the figure is drawn instead.
        for (const SceneObject* p = o.Parent(); p; p = p->Parent())
            if (std::find(_figureRoots.begin(), _figureRoots.end(), p) != _figureRoots.end()) return;
        CollectObject(o);
    });
    _collecting = nullptr;
    _figures.EndFrame();
    CollectEffects();
    Batch();
}

namespace {
// One step of a running hash: xor in the value, then multiply. The multiplication makes the order
// of the values count, and unsigned overflow simply wraps.
uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }
uint64_t Mix(uint64_t h, float f) {
    uint32_t u;
    // Hashes the bits of the float, so the smallest change in a position or colour gives a new
    // hash.
    std::memcpy(&u, &f, sizeof u);
    return Mix(h, static_cast<uint64_t>(u));
}
// About half a second at 60 frames a second. Merging costs a rebuild and an upload, so objects
// have to prove that they keep still first.
constexpr int kStableFrames = 30;
}  // namespace

// Moves items that do not change into merged meshes, to save draw calls. It works per owner: a
// hash of what the owner draws is compared with that of the frame before, and after kStableFrames
// repeats its solid items are taken from _items and covered by a batch. One change resets the
// count, and the item is then drawn singly again.
void GlScene::Batch() {
    ++_frameNo;
    // What each still object draws this frame, as one number.
    for (const DrawItem& it : _items) {
        if (!it.owner || it.transparent) continue;
        OwnerState& o = _owners[it.owner];
        // The first item of an owner in this frame restarts its hash; further items are mixed in,
        // so an object with several pieces is judged as a whole.
        if (o.seen != _frameNo) {
            o.seen = _frameNo;
            o.hash = 1469598103934665603ull;
        }
        // What follows covers what a batch bakes in or groups by: mesh, placement, colour,
        // emission, texture and layer. The mesh is told apart by its address.
        uint64_t h = Mix(o.hash, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(it.mesh)));
        for (float f : it.model.m) h = Mix(h, f);
        h = Mix(Mix(Mix(Mix(h, it.color.r), it.color.g), it.color.b), it.color.a);
        h = Mix(Mix(Mix(h, it.emission.x), it.emission.y), it.emission.z);
        o.hash = Mix(Mix(h, static_cast<uint64_t>(it.texture)), static_cast<uint64_t>(it.layer));
    }
    // Objects drawn the same way again count up; any change starts them over, out of the batch.
    uint64_t signature = 0;
    for (auto it = _owners.begin(); it != _owners.end();) {
        OwnerState& o = it->second;
        // An owner that drew nothing solid in this frame is forgotten. That drops its share of the
        // signature too, so its geometry leaves the batch at once.
        if (o.seen != _frameNo) {
            it = _owners.erase(it);
            continue;
        }
        // With an unchanged hash the count goes 1, 2, 3 and so on, and the object joins at 30. A
        // move at any point sets it back to 0.
        o.stableFrames = o.hash == o.lastHash ? o.stableFrames + 1 : 0;
        o.lastHash = o.hash;
        // Adding the shares up makes the signature independent of the order in which the map is
        // walked; the address in each share ties the hash to its owner.
        if (o.stableFrames >= kStableFrames)
            signature += Mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(it->first)), o.hash);
        ++it;
    }
    // Has to use the same test as the signature above, or an item could be removed without being
    // in a batch, or be drawn twice.
    auto batched = [&](const DrawItem& it) {
        if (!it.owner || it.transparent) return false;
        auto o = _owners.find(it.owner);
        return o != _owners.end() && o->second.stableFrames >= kStableFrames;
    };
    // The merged meshes are built anew just when the set of still objects or something they draw
    // has changed. On other frames the old ones are used again.
    if (signature != _batchSignature) {
        _batchSignature = signature;
        _staticItems.clear();
        for (const DrawItem& it : _items)
            if (batched(it)) _staticItems.push_back(it);
        RebuildBatches();
    }
    // Needed in each frame, since Collect has put the single items back in. The batches then stand
    // in for them as ordinary items and go through the same shadow, culling and draw steps.
    std::erase_if(_items, batched);
    for (const StaticBatch& b : _batches) {
        DrawItem& it = _items.emplace_back();
        it.mesh = b.mesh.get();
        // Placement and colour are already baked into the vertices, so the matrix is the identity
        // and the colour is white. Texture, emission and layer still belong to the whole batch.
        it.model = Mat4{};
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(id, id + 9, it.normal);
        it.color = Color::White();
        it.emission = b.emission;
        it.texture = b.texture;
        it.layer = b.layer;
        it.transparent = false;
        it.owner = nullptr;
    }
}

// Groups the still items by layer, texture and emission, and merges each group into one mesh. The
// three are fixed for a draw call: the layer is tested per item against the camera's mask, the
// other two are set per item. The first unused item opens a group, and the inner loop gathers the
// rest of it.
void GlScene::RebuildBatches() {
    _batches.clear();
    std::vector<bool> used(_staticItems.size(), false);
    std::vector<Vertex> verts;
    std::vector<uint32_t> idx;
    for (size_t i = 0; i < _staticItems.size(); ++i) {
        if (used[i]) continue;
        const DrawItem& first = _staticItems[i];
        verts.clear();
        idx.clear();
        for (size_t j = i; j < _staticItems.size(); ++j) {
            const DrawItem& it = _staticItems[j];
            if (used[j] || it.layer != first.layer || it.texture != first.texture ||
                !(it.emission == first.emission))
                continue;
            used[j] = true;
            // Indices of a piece count from its own first vertex and must be shifted by what is
            // already in the buffer: after a piece of 24 vertices, index 3 of the next becomes 27.
            const uint32_t base = static_cast<uint32_t>(verts.size());
            for (const Vertex& v : it.mesh->cpuVertices) {
                Vertex w = v;
                const Vec3 p = it.model.Point({v.px, v.py, v.pz});
                // The 3x3 is stored by columns, so n[0], n[3] and n[6] form the first row. The
                // result is normalised because the matrix may carry inverse scale.
                const float* n = it.normal;
                const Vec3 nn =
                    Vec3{n[0] * v.nx + n[3] * v.ny + n[6] * v.nz, n[1] * v.nx + n[4] * v.ny + n[7] * v.nz,
                         n[2] * v.nx + n[5] * v.ny + n[8] * v.nz}
                        .Normalized();
                w.px = p.x, w.py = p.y, w.pz = p.z;
                w.nx = nn.x, w.ny = nn.y, w.nz = nn.z;
                // The pieces share one colour uniform in the batch, so their own colours go into
                // the vertices, where the shader multiplies them in just the same.
                w.r *= it.color.r, w.g *= it.color.g, w.b *= it.color.b, w.a *= it.color.a;
                verts.push_back(w);
            }
            for (uint32_t k : it.mesh->cpuIndices) idx.push_back(base + k);
        }
        StaticBatch b;
        b.mesh = std::make_unique<GpuMesh>();
        b.mesh->Upload(verts, idx);
        b.texture = first.texture;
        b.emission = first.emission;
        b.layer = first.layer;
        _batches.push_back(std::move(b));
    }
}

// Adds 8 vertices and 12 indices to the effect buffers. wa and ca are the width and colour at a,
// wb and cb those at b, so the ribbon can taper and fade. The points are in world space.
void GlScene::AddCross(Vec3 a, Vec3 b, float wa, float wb, Color ca, Color cb) {
    // Two ribbons at right angles along a to b, so it shows from every side.
    Vec3 d = b - a;
    // A segment of no length gets a short made-up direction; otherwise the cross products would be
    // zero and the ribbons would have no width direction.
    if (d.SqrMagnitude() < 1e-10f) d = {0, 0, 1e-4f};
    Vec3 side = Vec3::Cross(d, Vec3::Up());
    // A vertical segment is parallel to Up and gives a zero cross product, so Right is used
    // instead.
    if (side.SqrMagnitude() < 1e-8f) side = Vec3::Cross(d, Vec3::Right());
    side = side.Normalized();
    const Vec3 other = Vec3::Cross(d, side).Normalized();
    for (Vec3 axis : {side, other}) {
        const uint32_t base = static_cast<uint32_t>(_fxVerts.size());
        auto vert = [&](Vec3 p, Color c) {
            _fxVerts.push_back({p.x, p.y, p.z, 0, 1, 0, 0, 0, c.r, c.g, c.b, c.a});
        };
        // Half the width to each side: at width 0.2 the edges lie 0.1 from the line.
        vert(a - axis * (wa * 0.5f), ca);
        vert(a + axis * (wa * 0.5f), ca);
        vert(b + axis * (wb * 0.5f), cb);
        vert(b - axis * (wb * 0.5f), cb);
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) _fxIndices.push_back(base + i);
    }
}

// Call it before adding the geometry of a layer. If 24 indices are there and the layer changes
// from 0 to 5, the open run gets count 24 and a new one starts at 24. Runs thus follow each other
// without gaps, which DrawEffects relies on.
void GlScene::MarkFxLayer(int layer) {
    // Closes the run before and starts one of `layer`, unless it is the same layer.
    const auto at = static_cast<uint32_t>(_fxIndices.size());
    if (!_fxRuns.empty()) {
        FxRun& last = _fxRuns.back();
        last.count = at - last.first;
        if (last.layer == layer) return;
        // Nothing was added since the last mark, so the empty run is renamed instead of leaving a
        // useless one behind.
        if (last.count == 0) {
            last.layer = layer;
            return;
        }
    }
    _fxRuns.push_back({layer, at, 0});
}

// Turns line renderers, particles and debug lines into one vertex and index buffer for the frame.
// The runs note which stretch belongs to which layer, so that cameras with different masks can
// share the upload.
void GlScene::CollectEffects() {
    _fxVerts.clear();
    _fxIndices.clear();
    _fxRuns.clear();
    for (const LineRenderer* l : _lines) {
        MarkFxLayer(l->Transform().Layer());
        const auto& pts = l->Positions();
        const int n = static_cast<int>(pts.size());
        const SceneObject& o = l->Transform();
        // Fewer than two points give no segment, and the loop then does not run, so the division
        // by n - 1 is not reached with zero. With three points t takes the values 0, 0.5 and 1,
        // and a width from 0.2 to 0 becomes 0.2, 0.1 and 0.
        for (int i = 0; i + 1 < n; ++i) {
            const float t0 = static_cast<float>(i) / static_cast<float>(n - 1);
            const float t1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
            const Vec3 a = l->useWorldSpace ? pts[static_cast<size_t>(i)]
                                            : o.TransformPoint(pts[static_cast<size_t>(i)]);
            const Vec3 b = l->useWorldSpace ? pts[static_cast<size_t>(i) + 1]
                                            : o.TransformPoint(pts[static_cast<size_t>(i) + 1]);
            auto width = [&](float t) { return l->startWidth + (l->endWidth - l->startWidth) * t; };
            AddCross(a, b, width(t0), width(t1), Color::Lerp(l->startColor, l->endColor, t0),
                     Color::Lerp(l->startColor, l->endColor, t1));
        }
    }
    for (const ParticleSystem* ps : ParticleSystem::All()) {
        if (!ps->IsActiveAndEnabled()) continue;
        MarkFxLayer(ps->Transform().Layer());
        for (int i = 0; i < ps->ParticleCount(); ++i) {
            const ParticleView p = ps->Particle(i);
            // A particle is an upright cross as tall as it is wide: size 0.2 reaches 0.1 above and
            // below its position.
            const Vec3 h{0, p.size * 0.5f, 0};
            AddCross(p.position - h, p.position + h, p.size, p.size, p.color, p.color);
        }
    }
    if (_debugShapes) {
        for (const DebugLine& l : DebugDraw::Lines()) {
            // Debug colours come as 0 to 255 and are brought to the 0 to 1 of the vertices.
            const Color c{l.color.r / 255.0f, l.color.g / 255.0f, l.color.b / 255.0f, l.color.a / 255.0f};
            _debugLines.push_back({l.from, l.to, c});
        }
        // Debug lines show in the views of the default layer.
        MarkFxLayer(0);
        for (const DebugSegment& d : _debugLines) AddCross(d.a, d.b, 0.03f, 0.03f, d.color, d.color);
    }
    // Without this the last run would keep the count 0 it was opened with and be skipped. The
    // layer -1 is one DrawEffects does not draw.
    MarkFxLayer(-1);  // closes the last run
    if (!_fxIndices.empty()) _fx.Upload(_fxVerts, _fxIndices, true);
}

// Draws the effect buffer for one camera with the lit program that SetupView has bound. The
// effects are blended but not sorted among themselves; they are tested against depth without
// writing it, so solids hide them and they do not cut holes into each other.
void GlScene::DrawEffects(const View& v) {
    if (_fxIndices.empty()) return;
    const Mat4 identity;
    const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glUniformMatrix4fv(_u.model, 1, GL_FALSE, identity.m);
    glUniformMatrix3fv(_u.normal, 1, GL_FALSE, normal);
    glUniform4f(_u.color, 1, 1, 1, 1);
    glUniform3f(_u.emission, 0, 0, 0);
    glUniform1f(_u.useTex, 0);
    glUniform1f(_u.unlit, 1);
    glBindTexture(GL_TEXTURE_2D, _textures.White().id);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // The ribbons are flat and have to show from both sides.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(_fx.vao);
    // Neighbouring runs the camera sees go in one call.
    uint32_t first = 0, count = 0;
    auto flush = [&] {
        if (!count) return;
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       BufferOffset(first * sizeof(uint32_t)));
        ++_stats.drawCalls;
        _stats.triangles += count / 3;
        count = 0;
    };
    for (const FxRun& r : _fxRuns) {
        if (r.count == 0) continue;
        // A hidden run ends the stretch collected so far. The mask has 32 bits, so the layer is
        // cut down to 0..31 before the shift.
        if (r.layer < 0 || !(v.cullingMask & (1 << (r.layer & 31)))) {
            flush();
            continue;
        }
        if (count == 0) first = r.first;
        // Stretches the call to the end of this run. With runs 0-24, 24-36 and 36-60 all visible
        // there is one call of 60 indices; if the middle one is hidden, there are two of 24.
        count = r.first + r.count - first;
    }
    flush();
    glBindVertexArray(0);
    // Puts back what the next solids expect; with blending left on they would be drawn as if
    // see-through.
    glUniform1f(_u.unlit, 0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Draws the frame into the framebuffer bound by the caller, `width` by `height` pixels in size.
// The program is chosen after Collect, when the number of lights is known, and the shadow map
// comes before the views, which all sample it.
void GlScene::Draw(Runtime& rt, int width, int height) {
    _stats = {};
    Collect(rt);
    UseLightCount(static_cast<int>(_lights.size()));
    // Camera rectangles are in Screen pixels and the target may have another size. With a Screen
    // 1280 wide and a target of 2560, sx is 2 and a view at x = 1000 starts at 2000.
    const float sx = static_cast<float>(width) / static_cast<float>(Screen::Width());
    const float sy = static_cast<float>(height) / static_cast<float>(Screen::Height());

    _cameras.clear();
    for (Camera* c : Camera::All())
        if (c->IsActiveAndEnabled()) _cameras.push_back(c);
    // Low depth is drawn first, so later cameras paint over it. The stable sort keeps cameras of
    // equal depth in their listed order, which prevents flicker between them.
    std::stable_sort(_cameras.begin(), _cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });

    // Cameras that draw only into a part of the screen (a mini-map) do not count as the view.
    bool screenCovered = false;
    for (const Camera* c : _cameras) {
        const Rect& r = c->rect;
        if (r.x <= 0 && r.y <= 0 && r.x + r.width >= 1 && r.y + r.height >= 1) screenCovered = true;
    }
    // The sun's depth map covers the ground around the player (or what the first camera sees).
    {
        Vec3 focus{0, 0, 0};
        if (SceneObject* p = Scene::FindWithTag("Player"))
            focus = p->Position();
        else if (!_cameras.empty())
            focus =
                _cameras.front()->Transform().Position() + _cameras.front()->Transform().Forward() * 20.0f;
        ShadowPass(focus);
    }
    // glClear ignores the viewport, so without the scissor a small view would wipe the whole
    // picture.
    glEnable(GL_SCISSOR_TEST);
    if (!screenCovered) {
        // No camera over the whole screen: a view from behind and above the player (or over the
        // origin), so every scene shows something.
        View v;
        Vec3 target{0, 0, 0};
        Quat facing = Quat::Identity();
        if (SceneObject* p = Scene::FindWithTag("Player")) {
            target = p->Position();
            // Just the turn about the vertical axis is taken, so the view stays level when the
            // player tilts.
            facing = Quat::AngleAxis(p->EulerAngles().y, Vec3::Up());
        }
        // Eight units behind and 4.5 above the target, looking at a point 1.2 above it. This view
        // is drawn before the cameras, so a mini-map still lands on top.
        v.pos = target + facing * Vec3{0, 4.5f, -8.0f};
        const Quat look = Quat::LookRotation(target + Vec3{0, 1.2f, 0} - v.pos);
        v.view = Mat4::View(v.pos, look);
        v.proj = Mat4::Perspective(60, static_cast<float>(width) / static_cast<float>(height), 0.3f, 1000);
        v.viewProj = v.proj * v.view;
        v.background = {0.19f, 0.30f, 0.47f, 1};
        DrawView(v, 0, 0, width, height);
    }
    for (Camera* c : _cameras) {
        const Rect pr = c->PixelRect();
        const int px = static_cast<int>(std::lround(pr.x * sx)),
                  py = static_cast<int>(std::lround(pr.y * sy));
        const int pw = static_cast<int>(std::lround(pr.width * sx)),
                  ph = static_cast<int>(std::lround(pr.height * sy));
        // A view of no size after rounding is skipped.
        if (pw <= 0 || ph <= 0) continue;
        View v;
        const SceneObject& o = c->Transform();
        v.pos = o.Position();
        v.view = Mat4::View(o.Position(), o.Rotation());
        const float aspect = c->Aspect();
        v.orthographic = c->orthographic;
        v.farClip = c->farClipPlane;
        v.proj =
            c->orthographic
                ? Mat4::Ortho(-c->orthographicSize * aspect, c->orthographicSize * aspect,
                              -c->orthographicSize, c->orthographicSize, c->nearClipPlane, c->farClipPlane)
                : Mat4::Perspective(c->fieldOfView, aspect, c->nearClipPlane, c->farClipPlane);
        v.viewProj = v.proj * v.view;
        v.background = c->backgroundColor;
        v.cullingMask = c->cullingMask;
        DrawView(v, px, py, pw, ph);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Clears and draws one camera's rectangle. The see-through items come after the sky, since they do
// not write depth and the sky would paint over them.
void GlScene::DrawView(const View& v, int px, int py, int pw, int ph) {
    glViewport(px, py, pw, ph);
    glScissor(px, py, pw, ph);
    glClearColor(v.background.r, v.background.g, v.background.b, 1);
    // The depth clear does nothing while depth writes are off.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetupView(v);
    DrawItems(v, false);
    // The sky after the solid geometry: only where nothing stands in front of it.
    if (!v.orthographic) {
        DrawSky(v);
        // DrawSky has changed the program and switched culling off, so the state for the items is
        // set again.
        SetupView(v);
    }
    DrawItems(v, true);
    DrawEffects(v);
}

// Fills the pixels that still have the cleared depth. The depth test stays on and writing is off.
void GlScene::DrawSky(const View& v) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(_skyProgram);
    // The sky turns with the view but not with its position.
    Mat4 rotOnly = v.view;
    rotOnly.at(0, 3) = rotOnly.at(1, 3) = rotOnly.at(2, 3) = 0;
    const Mat4 inv = Inverse(v.proj * rotOnly);
    glUniformMatrix4fv(_uSkyInv, 1, GL_FALSE, inv.m);
    const Color top = v.background;
    // The same mix as the fog colour in SetupView, so distant ground fades into the horizon
    // without a seam.
    const Color horizon = Brighter(v.background, 0.45f);
    glUniform3f(_uSkyTop, top.r, top.g, top.b);
    glUniform3f(_uSkyHorizon, horizon.r, horizon.g, horizon.b);
    glBindVertexArray(_skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    ++_stats.drawCalls;
}

// Binds the lit program and sets what stays the same for the items of a view. It uses _program and
// _u, so UseLightCount must have chosen them for this frame's lights.
void GlScene::SetupView(const View& v) {
    glUseProgram(_program);
    glUniformMatrix4fv(_u.viewProj, 1, GL_FALSE, v.viewProj.m);
    const Vec3 sun = _sunDir.Normalized();
    glUniform3f(_u.sunDir, sun.x, sun.y, sun.z);
    glUniform3f(_u.sunColor, _sunColor.x, _sunColor.y, _sunColor.z);
    // The ambient light takes its tint from the background, lifted halfway to white so that a
    // black background still gives 0.5 x 0.45 = 0.225.
    const Color amb = Brighter(v.background, 0.5f);
    glUniform3f(_u.ambient, amb.r * 0.45f, amb.g * 0.45f, amb.b * 0.45f);
    glUniform3f(_u.camPos, v.pos.x, v.pos.y, v.pos.z);
    const Color fog = Brighter(v.background, 0.45f);
    glUniform3f(_u.fogColor, fog.r, fog.g, fog.b);
    if (v.orthographic)
        glUniform2f(_u.fog, 0, 0);
    else
        glUniform2f(_u.fog, std::min(kFogStart, v.farClip * 0.5f), std::min(kFogEnd, v.farClip));
    // Room for 8 lights of 4, 4 and 3 floats, the limit CollectObject keeps.
    float pos[32], col[32], dir[24];
    const int n = static_cast<int>(_lights.size());
    for (size_t i = 0; i < _lights.size(); ++i) {
        const LightData& l = _lights[i];
        pos[i * 4] = l.pos.x, pos[i * 4 + 1] = l.pos.y, pos[i * 4 + 2] = l.pos.z, pos[i * 4 + 3] = l.range;
        col[i * 4] = l.color.x, col[i * 4 + 1] = l.color.y, col[i * 4 + 2] = l.color.z,
                col[i * 4 + 3] = l.cosOuter;
        dir[i * 3] = l.dir.x, dir[i * 3 + 1] = l.dir.y, dir[i * 3 + 2] = l.dir.z;
    }
    glUniform1i(_u.lightCount, n);
    if (n > 0) {
        glUniform4fv(_u.lightPos, n, pos);
        glUniform4fv(_u.lightColor, n, col);
        glUniform3fv(_u.lightDir, n, dir);
    }
    glUniform1i(_u.tex, 0);
    glUniform1f(_u.unlit, 0);
    glUniform1f(_u.shadowOn, _shadowOn ? 1.0f : 0.0f);
    glUniformMatrix4fv(_u.shadowMat, 1, GL_FALSE, _shadowMat.m);
    glUniform1i(_u.shadowMap, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, _shadowTex);
    // Back to unit 0, where DrawItems and DrawEffects bind their textures; otherwise they would
    // replace the shadow map on unit 1.
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Front faces wind (b - a) x (c - a) outward, which in this left-handed world is clockwise
    // on screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
}

// Draws the solid or the see-through items whose layer the camera sees. Solids keep the order of
// the list, as the depth test sorts them out; the others are drawn from far to near.
void GlScene::DrawItems(const View& v, bool transparent) {
    _sorted.clear();
    for (const DrawItem& it : _items) {
        if (it.transparent != transparent) continue;
        if (!(v.cullingMask & (1 << (it.layer & 31)))) continue;
        _sorted.push_back(&it);
    }
    if (transparent) {
        for (const DrawItem* it : _sorted) {
            const Vec3 p{it->model.at(0, 3), it->model.at(1, 3), it->model.at(2, 3)};
            // The squared distance gives the same order as the distance and saves a root. It
            // belongs to this camera and is worked out anew for each view.
            const_cast<DrawItem*>(it)->sortDepth = (p - v.pos).SqrMagnitude();
        }
        std::sort(_sorted.begin(), _sorted.end(),
                  [](const DrawItem* a, const DrawItem* b) { return a->sortDepth > b->sortDepth; });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Without depth writes, a near pane does not hide one that is drawn after it.
        glDepthMask(GL_FALSE);
    }
    // A value that stands for no texture yet, so the first item binds its own; after that a bind
    // is saved whenever neighbours share a texture.
    GLuint boundTex = ~0u;
    for (const DrawItem* it : _sorted) {
        glUniformMatrix4fv(_u.model, 1, GL_FALSE, it->model.m);
        glUniformMatrix3fv(_u.normal, 1, GL_FALSE, it->normal);
        glUniform4f(_u.color, it->color.r, it->color.g, it->color.b, it->color.a);
        glUniform3f(_u.emission, it->emission.x, it->emission.y, it->emission.z);
        // Items without a texture still bind the white one, so the sampler does not depend on what
        // was bound before, while uUseTex keeps the shader from reading it.
        const GLuint tex = it->texture ? it->texture : _textures.White().id;
        glUniform1f(_u.useTex, it->texture ? 1.0f : 0.0f);
        if (tex != boundTex) {
            glBindTexture(GL_TEXTURE_2D, tex);
            boundTex = tex;
        }
        glBindVertexArray(it->mesh->vao);
        glDrawElements(GL_TRIANGLES, it->mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        ++_stats.drawCalls;
        _stats.triangles += it->mesh->indexCount / 3;
    }
    glBindVertexArray(0);
    // Blending and depth writes go back to what the solids of the next view need.
    if (transparent) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

}  // namespace hp::gl
