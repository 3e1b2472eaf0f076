#pragma once
// Hides every sector's contents when a mission scene starts; the save points show them again
// sector by sector. `firstObj` belongs to a new mission only.

#include <vector>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class DisableObjects : public SceneScript {
public:
    Ref<SceneObject> firstObj;
    std::vector<Ref<SceneObject>> obj;

    void Start() override;

private:
    Routine HideAll();
};

}  // namespace hp
