#pragma once
// The on-screen interface: canvases of elements placed in screen pixels (from the bottom
// left), text labels, images, groups, buttons, and the ray cast that finds the elements under
// a screen point. Headless runs keep all of it as state; a window draws it.
//
// An element is a scene object with a RectTransform. Its object's position is the pivot
// point of its rectangle in screen pixels; children move with their parents. Later children
// are drawn over earlier ones, children over their parents, and canvases with a higher
// sortingOrder over lower ones. docs/interface.md describes the scene-file fields.

#include <string>
#include <string_view>
#include <vector>

#include "platform/EventBinding.h"
#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class Graphic;
class EventSystem;
class RenderTexture;

// The root of a screen-space interface: its rectangle is the whole screen.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    // A canvas inside another one draws in its parent's order unless this is set.
    bool overrideSorting = false;
    static Rect ScreenRect();
};

// The rectangle of an element. `size` is its width and height in pixels before the object's
// scale; `pivot` is the point of the rectangle (0..1 of its size) that sits at the object's
// position. With `stretch` it covers its parent's rectangle whatever its position and size.
// With an anchor (a point of the parent's rectangle, 0..1 of its size) the object is placed
// at that point plus `offset` when it is created and whenever the screen size changes.
class RectTransform : public Component {
public:
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    bool stretch = false;
    Vec2 offset;  // from the anchor, pixels

    void SetAnchor(Vec2 anchor);
    void ClearAnchor() { _anchored = false; }
    bool Anchored() const { return _anchored; }
    Vec2 Anchor() const { return _anchor; }
    // Puts the object at its anchor now (no effect without one).
    void ApplyAnchor();

    // The rectangle in screen pixels from the bottom left.
    Rect ScreenRect() const;
    // The rectangle of the element's parent: the parent's RectTransform, else the screen.
    static Rect ParentRect(const SceneObject& obj);
    // The rectangle of an object: its RectTransform's, or the whole screen for a canvas, or an
    // empty rectangle at its position.
    static Rect RectOf(const SceneObject& obj);

    void Awake() override;
    void OnDestroy() override;
    ~RectTransform() override;
    // Re-places every anchored element (the screen size changed).
    static void LayoutAll();

private:
    void Unlist();
    Vec2 _anchor;
    bool _anchored = false;
    bool _listed = false;
};

// Fades and switches a whole branch of the interface: the alpha multiplies the alpha of
// every element below; not interactable turns off every button below; not blocking raycasts
// lets pointer input pass through every element below.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The combined state of the enabled groups on `obj` and above it.
    struct State {
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    static State Of(const SceneObject& obj);
};

// Something drawn in an element's rectangle. Enabled, active and a raycast target, it takes
// pointer input under it (whatever its alpha) and hides what lies behind from it.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    Rect ScreenRect() const { return RectTransform::RectOf(*Object()); }
    // Alpha as drawn: the colour's times that of the groups above.
    float DrawnAlpha() const;
    // Whether a pointer at `screenPoint` hits this graphic (active, enabled, a raycast target,
    // not under a group that lets raycasts through, inside the rectangle).
    bool HitBy(Vec2 screenPoint) const;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
template <>
struct EnumNames<ImageType> {
    static std::vector<std::string_view> names() { return {"Simple", "Sliced", "Tiled", "Filled"}; }
};

// An image: a sprite (texture name) tinted by its colour, or a plain colour without a sprite.
// With a render texture it shows that texture's pixels instead (a video surface).
class Image : public Graphic {
public:
    std::string sprite;
    Ref<RenderTexture> texture;
    ImageType type = ImageType::Simple;
    float fillAmount = 1.0f;  // 0..1 of the image shown when Filled
    bool preserveAspect = false;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
template <>
struct EnumNames<TextAnchor> {
    static std::vector<std::string_view> names() {
        return {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    }
};

// A text label. Setting a different text writes a `text` event to the trace (the object's
// path and the new text); setting the same text again writes nothing.
class Text : public Graphic {
public:
    Text();
    const std::string& GetText() const { return _text; }
    void SetText(std::string_view text);
    // The text given by the scene file (no event: nothing changed on screen yet).
    void InitText(const std::string& text) { _text = text; }

    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    std::string font;

private:
    std::string _text;
};

// A clickable element. A click on it (a press and release over it, when it is the top-most
// element hit there) calls `onClick` while it is interactable.
class Button : public Component {
public:
    bool interactable = true;
    EventBinding onClick;

    // Interactable itself, active and enabled, and under no group that turns buttons off.
    bool IsInteractable() const;
};

// An element found under a screen point.
struct RaycastResult {
    Graphic* graphic = nullptr;
    SceneObject* object = nullptr;
    int sortingOrder = 0;
    int depth = 0;  // drawing order within its sorting order; higher is in front
};

struct PointerEventData {
    EventSystem* eventSystem = nullptr;
    Vec2 position;  // screen pixels from the bottom left
    int button = 0;
    int pointerId = -1;  // -1 the mouse, else a touch's fingerId
    PointerEventData() = default;
    explicit PointerEventData(EventSystem* es) : eventSystem(es) {}
};

// Finds the elements of its canvas (the object it is on and everything below) under a
// pointer, front to back.
class GraphicRaycaster : public Component {
public:
    void Raycast(const PointerEventData& pointer, std::vector<RaycastResult>& results) const;
};

// The dispatcher of pointer input to the interface. Scenes may hold one for scripts to refer
// to; the interface takes clicks with or without it.
class EventSystem : public Component {
public:
    static EventSystem* Current();
    // Every element of every canvas under the pointer, front to back.
    void RaycastAll(const PointerEventData& pointer, std::vector<RaycastResult>& results) const;
};

struct UI {
    // Every element under `screenPoint` (pixels from the bottom left), front to back.
    static void RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& results);
    static bool IsPointOverElement(Vec2 screenPoint);
    // The object that takes a click at `screenPoint`: the top-most element hit, or the first
    // of its parents that has a button or a script; none when nothing is hit.
    static SceneObject* ClickTarget(Vec2 screenPoint);
    // A click at `screenPoint`, as a pointer makes it: its target's interactable buttons call
    // their onClick and its enabled scripts get OnPointerClick. Returns the target, or none.
    static SceneObject* Click(Vec2 screenPoint, int button = 0);
    // Clicks a known object directly (tests, the player bot).
    static void ClickObject(SceneObject& target, Vec2 screenPoint, int button = 0);
};

}  // namespace hp
