/*
 * Registers a button's scene fields and answers whether it can take a click now.
 */
#include "platform/Ui.h"

namespace hp {

HP_REGISTER(Button, "Button") {
    t.Field("interactable", &Button::interactable).Field("onClick", &Button::onClick);
}

bool Button::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && CanvasGroup::Of(*Object()).interactable;
}

}  // namespace hp
