/*
 * Registers Light's fields under text names; the member `type` goes by "lightType" there.
 */
#include "platform/Rendering.h"

namespace hp {

HP_REGISTER(Light, "Light") {
    t.Field("lightType", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("shadows", &Light::shadows);
}

}  // namespace hp
