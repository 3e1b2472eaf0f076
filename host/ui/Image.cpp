/*
 * Registers images as a kind of Graphic; their type member is called imageType in scene data.
 */
#include "platform/Ui.h"
#include "platform/Video.h"

namespace hp {

HP_REGISTER(Image, "Image") {
    t.Base<Graphic>()
        .Field("sprite", &Image::sprite)
        .Field("texture", &Image::texture)
        .Field("imageType", &Image::type)
        .Field("fillAmount", &Image::fillAmount)
        .Field("preserveAspect", &Image::preserveAspect);
}

}  // namespace hp
