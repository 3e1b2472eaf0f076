/*
 * Registers SphereCollider under its name, binding center and radius to their setters.
 */
#include "platform/Physics.h"

namespace hp {

HP_REGISTER(SphereCollider, "SphereCollider") {
    t.Base<Collider>()
        .Property("center", &SphereCollider::SetCenter)
        .Property("radius", &SphereCollider::SetRadius);
}

}  // namespace hp
