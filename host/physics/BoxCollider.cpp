/*
 * Registers BoxCollider by name, with the setters for its center and size.
 */
#include "platform/Physics.h"

namespace hp {

HP_REGISTER(BoxCollider, "BoxCollider") {
    t.Base<Collider>().Property("center", &BoxCollider::SetCenter).Property("size", &BoxCollider::SetSize);
}

}  // namespace hp
