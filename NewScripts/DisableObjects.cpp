#include "NewScripts/DisableObjects.h"

#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {

void DisableObjects::Start() { StartRoutine(HideAll()); }

Routine DisableObjects::HideAll() {
    for (auto& o : obj)
        if (o) o->SetActive(false);
    // After every script's first-frame work, as the save point restore.
    co_await EndOfFrame{};
    if (PrefStore::GetInt("SavePoint", 0) > 0 && firstObj) firstObj->SetActive(false);
}

HP_REGISTER(DisableObjects, "DisableObjects") {
    t.Field("firstObj", &DisableObjects::firstObj).Field("obj", &DisableObjects::obj);
}

}  // namespace hp
