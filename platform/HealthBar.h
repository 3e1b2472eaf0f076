#pragma once
// An interface element that shows a character's health: the share of its health over its
// maximum, filled from the left. The target is a handle, so a bar whose character was destroyed
// reads empty instead of touching it.

#include <string>

#include "platform/Ref.h"
#include "platform/Ui.h"

namespace hp {

class HealthBar : public Graphic {
public:
    // The character whose CharacterHealth it shows.
    Ref<SceneObject> target;
    // The frame drawn behind, and the strip cut to the health share and tinted by `color`
    // (texture names in content/textures; a plain rectangle when empty).
    std::string frameSprite;
    std::string fillSprite;

    // Health over maximum health, 0..1; 0 with no target or no health on it.
    float Fraction() const;
};

}  // namespace hp
