#include "NewScripts/HealthLabel.h"

#include <cmath>

#include "platform/Registry.h"
#include "platform/Ui.h"

namespace hp {

void HealthLabel::Update() {
    // The value as the last frame left it (the health keeps itself in range after a frame).
    CharacterHealth* h = health.Get();
    Text* label = GetComponent<Text>();
    if (!h || !label) return;
    const int shown = static_cast<int>(std::ceil(h->Health));
    if (shown == _shown) return;
    _shown = shown;
    label->SetText(prefix + std::to_string(shown));
}

HP_REGISTER(HealthLabel, "HealthLabel") {
    t.Field("health", &HealthLabel::health).Field("prefix", &HealthLabel::prefix);
}

}  // namespace hp
