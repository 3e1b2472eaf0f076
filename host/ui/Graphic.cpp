/*
 * Gives drawn elements their shared fields, their alpha after canvas groups and their hit test.
 */
#include "platform/Ui.h"

namespace hp {

HP_REGISTER(Graphic, "Graphic") {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

float Graphic::DrawnAlpha() const { return color.a * CanvasGroup::Of(*Object()).alpha; }

bool Graphic::HitBy(Vec2 screenPoint) const {
    if (!raycastTarget || !IsActiveAndEnabled()) return false;
    // A switched-off canvas neither draws nor takes input.
    for (const SceneObject* o = Object(); o; o = o->Parent()) {
        // The search ends at the nearest canvas, on this object or above; canvases further up are
        // not asked.
        if (auto* cv = o->GetComponent<Canvas>()) {
            if (!cv->Enabled()) return false;
            break;
        }
    }
    if (!CanvasGroup::Of(*Object()).blocksRaycasts) return false;
    return ScreenRect().Contains(screenPoint);
}

}  // namespace hp
