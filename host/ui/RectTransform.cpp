/*
 * Works out where UI elements lie on the screen. An element either stretches over its parent's
 * rectangle or has its own size around its position, and an anchored one is moved to a point of
 * the parent's rectangle plus an offset. ScreenRect and ParentRect call each other up the
 * hierarchy until a top canvas or the root gives the screen. Awake lists each element so that
 * LayoutAll can place the anchored ones again.
 */
#include <algorithm>
#include <cmath>

#include "platform/Ui.h"

namespace hp {
namespace {
std::vector<RectTransform*>& Listed() {
    static std::vector<RectTransform*> v;
    return v;
}

// Tells a nested canvas from a top one, since only the top one stands for the whole screen.
bool HasCanvasAbove(const SceneObject& obj) {
    for (const SceneObject* o = obj.Parent(); o; o = o->Parent())
        if (o->GetComponent<Canvas>()) return true;
    return false;
}
}  // namespace

HP_REGISTER(RectTransform, "RectTransform") {
    t.Field("size", &RectTransform::size)
        .Field("pivot", &RectTransform::pivot)
        .Field("stretch", &RectTransform::stretch)
        .Property("anchor", &RectTransform::SetAnchor)
        .Field("offset", &RectTransform::offset);
}

void RectTransform::SetAnchor(Vec2 anchor) {
    _anchor = anchor;
    _anchored = true;
}

void RectTransform::ApplyAnchor() {
    if (!_anchored || !Object()) return;
    SceneObject& o = *Object();
    const Rect pr = ParentRect(o);
    const Vec3 p = o.Position();
    // With a parent at x 100 and 400 wide, anchor 0.5 and offset 10 give x 310.
    o.SetPosition({pr.x + _anchor.x * pr.width + offset.x, pr.y + _anchor.y * pr.height + offset.y, p.z});
}

Rect RectTransform::ScreenRect() const {
    const SceneObject& o = *Object();
    if (stretch) {
        // The parent's rectangle already carries the scale above; only the element's own applies.
        const Rect pr = ParentRect(o);
        const Vec3 ls = o.LocalScale();
        const float w = pr.width * std::fabs(ls.x), h = pr.height * std::fabs(ls.y);
        // The pivot shares out the space left over: a parent 400 wide and a scale of 0.5 leave
        // 200, of which pivot 0.5 puts 100 on the left.
        return Rect{pr.x + pivot.x * (pr.width - w), pr.y + pivot.y * (pr.height - h), w, h};
    }
    const Vec3 s = o.LossyScale();
    const float w = size.x * std::fabs(s.x), h = size.y * std::fabs(s.y);
    const Vec3 p = o.Position();
    return Rect{p.x - pivot.x * w, p.y - pivot.y * h, w, h};
}

Rect RectTransform::ParentRect(const SceneObject& obj) {
    for (const SceneObject* o = obj.Parent(); o; o = o->Parent()) {
        if (o->GetComponent<Canvas>() && !HasCanvasAbove(*o)) return Canvas::ScreenRect();
        if (auto* rt = o->GetComponent<RectTransform>()) return rt->ScreenRect();
    }
    return Canvas::ScreenRect();
}

Rect RectTransform::RectOf(const SceneObject& obj) {
    const bool canvas = obj.GetComponent<Canvas>() != nullptr;
    if (canvas && !HasCanvasAbove(obj)) return Canvas::ScreenRect();
    if (auto* rt = obj.GetComponent<RectTransform>()) return rt->ScreenRect();
    if (canvas) return ParentRect(obj);
    const Vec3 p = obj.Position();
    return Rect{p.x, p.y, 0, 0};
}

void RectTransform::Awake() {
    if (!_listed) {
        Listed().push_back(this);
        _listed = true;
    }
    ApplyAnchor();
}

// Called from both OnDestroy and the destructor, so the list does not keep a pointer to a dead
// element; the flag makes a second call do nothing.
void RectTransform::Unlist() {
    if (!_listed) return;
    std::erase(Listed(), this);
    _listed = false;
}

void RectTransform::OnDestroy() { Unlist(); }
RectTransform::~RectTransform() { Unlist(); }

void RectTransform::LayoutAll() {
    // Creation order puts parents before their children, so children anchor to placed parents.
    for (RectTransform* r : Listed())
        if (r->_anchored && !r->IsDestroyed()) r->ApplyAnchor();
}

}  // namespace hp
