#pragma once
// Keeps the place of the player's car at a save point: the spawn place is stored under the
// car's name, and on restore the car is put there.

#include <string>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class SaveCarPosition : public SceneScript {
public:
    Ref<SceneObject> spawnPoint;
    Ref<SceneObject> car;

    // Stores the spawn place (not the car's own) under the car's name.
    void SavePosition();
    // True when both records exist and the car was moved.
    bool LoadPosition();
    // Deletes both records.
    void Reset();

private:
    std::string PosKey() const { return car->Name() + "_pos"; }
    std::string RotKey() const { return car->Name() + "_rot"; }
};

}  // namespace hp
