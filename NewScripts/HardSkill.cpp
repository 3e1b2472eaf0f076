#include "NewScripts/HardSkill.h"

#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void HardSkill::Awake() {
    if (PrefStore::GetInt("Skill", 0) == 0) return;
    // The mini-map script goes only at the end of the frame: it still counts as set below.
    const bool hadMap = static_cast<bool>(mapGui) && static_cast<bool>(miniMap);
    if (mapGui) mapGui->SetActive(false);
    if (miniMap) Scene::Destroy(miniMap.Get());
    for (auto& helper : easySkillHelpers)
        if (helper) helper->SetActive(false);
    for (auto& highlight : easySkillHighlight)
        if (highlight) highlight->SetEnabled(false);
    if (hadMap) Object()->SetActive(false);
}

HP_REGISTER(HardSkill, "HardSkill") {
    t.Field("miniMap", &HardSkill::miniMap)
        .Field("mapGui", &HardSkill::mapGui)
        .Field("easySkillHelpers", &HardSkill::easySkillHelpers)
        .Field("easySkillHighlight", &HardSkill::easySkillHighlight);
}

}  // namespace hp
