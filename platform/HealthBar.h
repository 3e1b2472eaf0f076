#pragma once
// An interface element that shows a character's health: the share of its health over its
// maximum, filled from the left. The target is a handle, so a bar whose character was destroyed
// reads empty instead of touching it.

#include "platform/Ref.h"
#include "platform/Ui.h"

namespace hp {

class HealthBar : public Graphic {
public:
    // The character whose CharacterHealth it shows.
    Ref<SceneObject> target;
    // The colour of the empty part behind the fill.
    Color backColor{0, 0, 0, 0.5f};

    // Health over maximum health, 0..1; 0 with no target or no health on it.
    float Fraction() const;
};

}  // namespace hp
