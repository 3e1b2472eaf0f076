// The player's health on the game screen of the town scene (content/scenes/town.json): a label
// that shows the health in whole points, so a heal or a wound is seen (and traced) as it lands.
#include <cmath>
#include <string>

#include "platform/CharacterHealth.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"
#include "platform/Ui.h"

namespace hp {

class HealthLabel : public SceneScript {
public:
    Ref<CharacterHealth> health;
    std::string prefix = "Health ";

    void Update() override {
        // The value as the last frame left it (the health keeps itself in range after a frame).
        CharacterHealth* h = health.Get();
        Text* label = GetComponent<Text>();
        if (!h || !label) return;
        const int shown = static_cast<int>(std::ceil(h->Health));
        if (shown == _shown) return;
        _shown = shown;
        label->SetText(prefix + std::to_string(shown));
    }

private:
    int _shown = -1;
};

}  // namespace hp

using namespace hp;

HP_REGISTER(HealthLabel, "HealthLabel") {
    t.Field("health", &HealthLabel::health).Field("prefix", &HealthLabel::prefix);
}
