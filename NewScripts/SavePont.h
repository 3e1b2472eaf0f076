#pragma once
// A save point along the mission route: reaching it stores the progress and shows the save
// banner; when a mission scene starts, the save point with the stored id puts the player (and
// the saved car or object) back at its place and gives the orbit camera its first angle.

#include <cstdint>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class SavePont : public SceneScript {
public:
    int32_t id = 0;
    // Where the player is put back; the save point's own place when none.
    Ref<SceneObject> spawnPoint;
    bool saveByTPS = true;
    bool saveByCar = false;
    bool triggered = false;

    int32_t ID() const { return id; }

    void Start() override;
    void OnTriggerEnter(Collider& other) override;

private:
    Routine Restore();
};

}  // namespace hp
