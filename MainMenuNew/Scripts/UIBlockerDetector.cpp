/*
 * Sends a pointer event at a screen point through the interface raycaster and reports whether
 * anything was hit.
 */
#include "MainMenuNew/Scripts/UIBlockerDetector.h"

#include "platform/Registry.h"

namespace hp {

bool UIBlockerDetector::IsTouchingUI(Vec2 screenPosition) {
    GraphicRaycaster* r = raycaster.Get();
    // With no raycaster, every point counts as clear of the interface.
    if (!r) return false;
    PointerEventData pointer(eventSystem.Get());
    pointer.position = screenPosition;
    // Hits left from the previous call would otherwise count as new ones.
    _results.clear();
    r->Raycast(pointer, _results);
    return !_results.empty();
}

HP_REGISTER(UIBlockerDetector, "UIBlockerDetector") {
    t.Field("raycaster", &UIBlockerDetector::raycaster).Field("eventSystem", &UIBlockerDetector::eventSystem);
}

}  // namespace hp
