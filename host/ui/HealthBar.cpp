/*
 * Registers the health bar and turns its target's health into a fill fraction from 0 to 1.
 */
#include "platform/HealthBar.h"

#include <algorithm>

#include "platform/CharacterHealth.h"

namespace hp {

HP_REGISTER(HealthBar, "HealthBar") {
    t.Base<Graphic>()
        .Field("target", &HealthBar::target)
        .Field("frameSprite", &HealthBar::frameSprite)
        .Field("fillSprite", &HealthBar::fillSprite);
}

float HealthBar::Fraction() const {
    const SceneObject* t = target.Get();
    const CharacterHealth* h = t ? t->GetComponent<CharacterHealth>() : nullptr;
    // Also keeps the division below from dividing by zero; 30 of 120 gives 0.25.
    if (!h || h->MaxHealth <= 0) return 0;
    return std::clamp(h->Health / h->MaxHealth, 0.0f, 1.0f);
}

}  // namespace hp
