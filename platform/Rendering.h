#pragma once
// What the 3-D view is made of, as state the scripts read and change: the screen, cameras and
// their projections, lights, materials and the renderers that hold them. Drawing is the
// render backend's job; a headless run keeps the same state and draws nothing.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Ray.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

// The screen (or window) size in pixels. Headless runs use 1280 x 720 unless told otherwise.
struct Screen {
    static int Width();
    static int Height();
    static void SetResolution(int width, int height);
    // Bumped on every size change, so layouts can tell when to redo themselves.
    static uint32_t Version();
};

// An image by name: a file in content/textures (the render backend loads it; headless keeps
// only the name). None when the name is empty.
struct Texture {
    std::string name;
    Texture() = default;
    explicit Texture(std::string n) : name(std::move(n)) {}
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const Texture&) const = default;
};

template <>
struct FieldCodec<Texture> {
    static const char* Expected() { return "the name of a texture (a text) or null"; }
    static bool Read(const FieldValue& v, Texture& out, FieldError&) {
        if (v.kind == FieldValue::Kind::Null) {
            out = Texture{};
            return true;
        }
        if (v.kind != FieldValue::Kind::String) return false;
        out = Texture{v.text};
        return true;
    }
};

// Shader state: colour, float and texture properties by name, and keywords. A material is
// shared by every renderer that was given it; Renderer::Materials() hands out a renderer's
// own copies.
class Material {
public:
    explicit Material(std::string name = "Material");
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    const std::string& Name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    std::string shader = "Standard";

    // "_Color" is the main colour. A colour nothing set reads (0, 0, 0, 0).
    void SetColor(std::string_view property, Color c);
    Color GetColor(std::string_view property) const;
    void SetFloat(std::string_view property, float v);
    float GetFloat(std::string_view property) const;  // 0 when not set
    void SetTexture(std::string_view property, Texture t);
    Texture GetTexture(std::string_view property) const;
    bool HasProperty(std::string_view property) const;
    Color color() const { return GetColor("_Color"); }
    void SetMainColor(Color c) { SetColor("_Color", c); }

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& Keywords() const { return _keywords; }

    // A changed copy, as a renderer makes for its own use ("Name (Instance)").
    std::shared_ptr<Material> Instance() const;

    // Shared materials by name from content/materials/NAME.json; none when absent or bad.
    static std::shared_ptr<Material> Load(std::string_view name, std::string* error = nullptr);

private:
    template <class V>
    struct Prop {
        std::string name;
        V value;
    };
    std::string _name;
    std::vector<Prop<Color>> _colors;
    std::vector<Prop<float>> _floats;
    std::vector<Prop<Texture>> _textures;
    std::vector<std::string> _keywords;
};

using MaterialRef = std::shared_ptr<Material>;

// A material in a scene file: the name of a shared material (content/materials/NAME.json), or
// an object {"name", "shader", "color", "colors": {prop: colour}, "floats": {prop: number},
// "textures": {prop: name}, "keywords": [..]} made for that field alone.
template <>
struct FieldCodec<MaterialRef> {
    static const char* Expected() {
        return "a material: the name of one in content/materials, or {\"color\", \"colors\", \"floats\", "
               "\"keywords\", ...}";
    }
    static bool Read(const FieldValue& v, MaterialRef& out, FieldError& err);
};

// A camera: the view the world is drawn from. It looks along its object's forward (+z) with
// its up (+y), and projects with a vertical field of view (or orthographically).
class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units
    float depth = 0.0f;             // drawing order among cameras
    Rect rect{0, 0, 1, 1};          // the part of the screen it draws into, in viewport units
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    int cullingMask = -1;  // layers it draws

    // The first enabled camera tagged "MainCamera" on an active object, in creation order.
    static Camera* Main();
    // Every live camera, in creation order.
    static const std::vector<Camera*>& All();

    // Pixels of the screen it draws into (from the bottom left) and their width / height.
    Rect PixelRect() const;
    float Aspect() const;

    // Viewport: (0, 0) bottom left to (1, 1) top right of the camera's rect; z is the depth
    // in front of the camera in world units (negative behind it). Screen: pixels from the
    // bottom left, same z.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 ViewportToScreenPoint(Vec3 viewport) const;
    Vec3 ScreenToViewportPoint(Vec3 screen) const;
    // A ray from the near plane through the point, away from the camera.
    Ray ScreenPointToRay(Vec2 screen) const;
    Ray ScreenPointToRay(Vec3 screen) const { return ScreenPointToRay(Vec2{screen.x, screen.y}); }
    Ray ViewportPointToRay(Vec2 viewport) const;

    void Awake() override;
    void OnDestroy() override;
    ~Camera() override;

private:
    // Camera space (x right, y up, z forward) <-> viewport.
    Vec3 CameraToViewport(Vec3 c) const;
    Vec3 ViewportToCamera(Vec3 v) const;
    void Unlist();
    bool _listed = false;
};

enum class LightType { Spot, Directional, Point };
template <>
struct EnumNames<LightType> {
    static std::vector<std::string_view> names() { return {"Spot", "Directional", "Point"}; }
};

// A light source. Switched on and off by enabling the component.
class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color = Color::White();
    float intensity = 1.0f;
    float range = 10.0f;      // world units, point and spot lights
    float spotAngle = 30.0f;  // degrees, spot lights
    bool shadows = false;
};

// Draws something of its object with a list of materials. The materials given in the scene
// are shared; Materials() makes the renderer's own copies on first use, so changing them does
// not spread to other renderers.
class Renderer : public Component {
public:
    const std::vector<MaterialRef>& SharedMaterials() const { return _shared; }
    void SetSharedMaterials(std::vector<MaterialRef> m);
    MaterialRef SharedMaterial() const { return _shared.empty() ? nullptr : _shared.front(); }

    // The renderer's own materials (copies made once, then kept).
    const std::vector<MaterialRef>& Materials();
    MaterialRef GetMaterial();  // the first of Materials(); none when there is none
    // Hands a list back (as instances of this renderer from then on).
    void SetMaterials(std::vector<MaterialRef> m);

    // The list the backend draws with: own copies once made, else the shared ones.
    const std::vector<MaterialRef>& DrawMaterials() const { return _ownMade ? _own : _shared; }

    bool castShadows = true;
    bool receiveShadows = true;

private:
    std::vector<MaterialRef> _shared;
    std::vector<MaterialRef> _own;
    bool _ownMade = false;
};

// A renderer of a mesh by name: a primitive ("cube", "sphere", "capsule", "cylinder", "plane",
// "quad") or a mesh file in the content folder ("meshes/launch.gltf", see Meshes).
class MeshRenderer : public Renderer {
public:
    std::string mesh = "cube";
    // The triangles of the mesh drawn, in the object's local space before its scale (what the
    // renderer draws, so physics and drawing agree); false for a mesh that is not known or a
    // file that cannot be read.
    bool Triangles(CollisionMesh& out) const;
};

// A renderer of a skinned (animated) model.
class SkinnedMeshRenderer : public Renderer {
public:
    std::string mesh;
};

// A line through a list of points (tracers, aiming lines).
class LineRenderer : public Renderer {
public:
    bool useWorldSpace = true;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::White();
    Color endColor = Color::White();

    int PositionCount() const { return static_cast<int>(_points.size()); }
    void SetPositionCount(int n);
    void SetPosition(int index, Vec3 p);  // ignored out of range
    Vec3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vec3>& p) { _points = p; }
    const std::vector<Vec3>& Positions() const { return _points; }

private:
    std::vector<Vec3> _points = {Vec3{}, Vec3{0, 0, 1}};
};

}  // namespace hp
