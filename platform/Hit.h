#pragma once
// What a shot delivers to the object it hits, with the message "OnHit".

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/SceneObject.h"

namespace hp {

struct Hit {
    Vec3 position;
    Vec3 normal;
    float damage = 0;
    Ref<SceneObject> attacker;  // the shooter's object; none when it is gone
};

}  // namespace hp
