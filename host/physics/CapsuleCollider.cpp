/*
 * Registers CapsuleCollider by name on top of Collider, with the setters for its center, radius,
 * height and direction.
 */
#include "platform/Physics.h"

namespace hp {

HP_REGISTER(CapsuleCollider, "CapsuleCollider") {
    t.Base<Collider>()
        .Property("center", &CapsuleCollider::SetCenter)
        .Property("radius", &CapsuleCollider::SetRadius)
        .Property("height", &CapsuleCollider::SetHeight)
        .Property("direction", &CapsuleCollider::SetDirection);
}

}  // namespace hp
