/*
 * Starts the fade-in once; `uiFader` is used without a test, relying on Requires below.
 */
#include "NewScripts/LoadPort2.h"

#include "platform/Registry.h"

namespace hp {

void LoadPort2::Start() { uiFader->Fade(UIFader::FADE::FadeIn, 3.0f, 0.0f); }

HP_REGISTER(LoadPort2, "LoadPort2") {
    t.Requires("uiFader");
    t.Field("uiFader", &LoadPort2::uiFader);
}

}  // namespace hp
