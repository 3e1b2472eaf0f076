#pragma once
// The player's health on the game screen of the town: a label that shows the health in whole
// points, so a heal or a wound is seen (and traced) as it lands.

#include <string>

#include "platform/CharacterHealth.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class HealthLabel : public SceneScript {
public:
    Ref<CharacterHealth> health;
    std::string prefix = "Health ";

    void Update() override;

private:
    int _shown = -1;
};

}  // namespace hp
