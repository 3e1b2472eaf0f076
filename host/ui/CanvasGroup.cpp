/*
 * Registers canvas groups and folds those on an object and its ancestors into one state.
 */
#include "platform/Ui.h"

namespace hp {

HP_REGISTER(CanvasGroup, "CanvasGroup") {
    t.Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

CanvasGroup::State CanvasGroup::Of(const SceneObject& obj) {
    State s;
    for (const SceneObject* o = &obj; o; o = o->Parent()) {
        bool stop = false;
        for (auto& c : o->Components()) {
            auto* g = dynamic_cast<CanvasGroup*>(c.get());
            if (!g || !g->Enabled() || g->IsDestroyed()) continue;
            // Alpha multiplies up the chain, so two groups at 0.5 leave a quarter.
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            stop = stop || g->ignoreParentGroups;
        }
        // Tested after all of this object's components, so a group that ignores its parents still
        // counts itself.
        if (stop) break;
    }
    return s;
}

}  // namespace hp
