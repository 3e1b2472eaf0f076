/*
 * Registers the canvas fields and gives the canvas rectangle: the whole screen, from 0, 0.
 */
#include "platform/Rendering.h"
#include "platform/Ui.h"

namespace hp {

HP_REGISTER(Canvas, "Canvas") {
    t.Field("sortingOrder", &Canvas::sortingOrder).Field("overrideSorting", &Canvas::overrideSorting);
}

Rect Canvas::ScreenRect() {
    return Rect{0, 0, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}

}  // namespace hp
