#pragma once
// Keeps the place of one object at a save point (its own place, stored under its name).

#include <string>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class SaveObjectPosition : public SceneScript {
public:
    Ref<SceneObject> obj;

    void SavePosition();
    // Without a stored position the object is lifted by 0.2 so it cannot sink into the ground;
    // without a stored rotation it keeps its own.
    void LoadPosition();
    void Reset();

private:
    std::string PosKey() const { return obj->Name() + "_pos"; }
    std::string RotKey() const { return obj->Name() + "_rot"; }
};

}  // namespace hp
