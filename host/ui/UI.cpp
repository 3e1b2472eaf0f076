/*
 * Finds the UI elements under a screen point and delivers clicks. Walk goes through the object
 * tree and collects the graphics that are hit, which are then sorted front to back; a click goes
 * to the front element or its nearest ancestor that handles clicks. A raycast covers all root
 * objects or, through a GraphicRaycaster, one subtree, and in both cases appends to the caller's
 * list and sorts only what it added.
 */
#include <algorithm>

#include "host/scene/Runtime.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

namespace hp {
namespace {

// Visits a parent before its children and siblings in order, so among equal sorting orders a later
// graphic has a larger depth and counts as nearer the front.
struct Walk {
    Vec2 point;
    int counter = 0;
    std::vector<RaycastResult>* out;

    void Visit(SceneObject& o, int order, bool inCanvas) {
        if (!o.ActiveInHierarchy()) return;
        if (auto* cv = o.GetComponent<Canvas>()) {
            // A disabled canvas hides its whole subtree from the raycast, nested canvases
            // included.
            if (!cv->Enabled()) return;
            // Under a canvas of order 5, a nested one of order 9 stays at 5 unless it overrides
            // sorting.
            if (!inCanvas || cv->overrideSorting) order = cv->sortingOrder;
            inCanvas = true;
        }
        for (auto& c : o.Components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g) continue;
            const int depth = counter++;
            if (g->HitBy(point)) out->push_back({g, &o, order, depth});
        }
        for (SceneObject* ch : o.Children()) Visit(*ch, order, inCanvas);
    }
};

void FrontToBack(std::vector<RaycastResult>& r, size_t from) {
    std::stable_sort(r.begin() + static_cast<std::ptrdiff_t>(from), r.end(),
                     [](const RaycastResult& a, const RaycastResult& b) {
                         if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
                         return a.depth > b.depth;
                     });
}

// The sorting order an object draws in, from the canvases above it.
void OrderAbove(const SceneObject& obj, int& order, bool& inCanvas) {
    std::vector<const Canvas*> canvases;
    for (const SceneObject* o = obj.Parent(); o; o = o->Parent())
        if (auto* cv = o->GetComponent<Canvas>()) canvases.push_back(cv);
    order = 0;
    inCanvas = !canvases.empty();
    // Goes from the outermost canvas, pushed last, inwards with the same rule as Walk::Visit, so a
    // raycast of a subtree gets the same sorting orders as one from the roots.
    for (size_t i = canvases.size(); i-- > 0;)
        if (i == canvases.size() - 1 || canvases[i]->overrideSorting) order = canvases[i]->sortingOrder;
}

// An active button counts even when it is not interactable, so the click stops there and does not
// pass to an ancestor.
bool HandlesClicks(const SceneObject& o) {
    for (auto& c : o.Components()) {
        if (!c->IsActiveAndEnabled()) continue;
        if (dynamic_cast<const Button*>(c.get()) || dynamic_cast<const SceneScript*>(c.get())) return true;
    }
    return false;
}

}  // namespace

void UI::RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& results) {
    Runtime* rt = Runtime::Current();
    if (!rt) return;
    const size_t from = results.size();
    Walk w{screenPoint, 0, &results};
    for (SceneObject* root : rt->Roots())
        if (!root->IsDestroyed()) w.Visit(*root, 0, false);
    FrontToBack(results, from);
}

bool UI::IsPointOverElement(Vec2 screenPoint) {
    std::vector<RaycastResult> r;
    RaycastAll(screenPoint, r);
    return !r.empty();
}

SceneObject* UI::ClickTarget(Vec2 screenPoint) {
    std::vector<RaycastResult> r;
    RaycastAll(screenPoint, r);
    if (r.empty()) return nullptr;
    // The front element takes the click even when nothing handles it: what lies behind it is
    // covered.
    for (SceneObject* o = r.front().object; o; o = o->Parent())
        if (HandlesClicks(*o)) return o;
    return nullptr;
}

void UI::ClickObject(SceneObject& target, Vec2 screenPoint, int button) {
    const PointerEvent ev{screenPoint, button};
    // Handlers may add or remove components, or destroy the target: work from handles.
    std::vector<Ref<Component>> comps;
    for (auto& c : target.Components()) comps.emplace_back(c.get());
    for (auto& ref : comps) {
        Component* c = ref.Get();
        if (!c) continue;
        if (auto* b = dynamic_cast<Button*>(c)) {
            // Tested when its turn comes, as an earlier handler may have switched it off.
            if (b->IsInteractable()) b->onClick.Invoke();
        } else if (auto* s = dynamic_cast<SceneScript*>(c)) {
            if (s->IsActiveAndEnabled()) s->OnPointerClick(ev);
        }
    }
}

SceneObject* UI::Click(Vec2 screenPoint, int button) {
    SceneObject* target = ClickTarget(screenPoint);
    if (!target) return nullptr;
    // A handler may destroy the target, so the result is read back through a handle.
    Ref<SceneObject> keep(target);
    ClickObject(*target, screenPoint, button);
    return keep.Get();
}

HP_REGISTER(GraphicRaycaster, "GraphicRaycaster") {}

void GraphicRaycaster::Raycast(const PointerEventData& pointer, std::vector<RaycastResult>& results) const {
    if (!Object() || !IsActiveAndEnabled()) return;
    int order;
    bool inCanvas;
    // The walk starts below the canvases above this object, so their order is worked out first and
    // passed in.
    OrderAbove(*Object(), order, inCanvas);
    const size_t from = results.size();
    Walk w{pointer.position, 0, &results};
    w.Visit(*Object(), order, inCanvas);
    FrontToBack(results, from);
}

HP_REGISTER(EventSystem, "EventSystem") {}

EventSystem* EventSystem::Current() { return Scene::FindFirst<EventSystem>(); }

void EventSystem::RaycastAll(const PointerEventData& pointer, std::vector<RaycastResult>& results) const {
    UI::RaycastAll(pointer.position, results);
}

}  // namespace hp
