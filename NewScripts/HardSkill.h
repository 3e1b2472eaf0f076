#pragma once
// Hard mode: no mini-map and none of the easy mode's guidance.

#include <vector>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class HardSkill : public SceneScript {
public:
    // The mini-map script (scene files name it with "component": "MiniMap").
    Ref<SceneScript> miniMap;
    Ref<SceneObject> mapGui;
    std::vector<Ref<SceneObject>> easySkillHelpers;
    // Highlighting scripts that run only in easy mode.
    std::vector<Ref<SceneScript>> easySkillHighlight;

    void Awake() override;
};

}  // namespace hp
