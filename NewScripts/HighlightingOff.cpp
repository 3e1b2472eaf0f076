/*
 * Stop passes the call on to the wired Highlighting and hides the arrow object; if either
 * reference is empty, the other part still happens.
 */
#include "NewScripts/HighlightingOff.h"

#include "NewScripts/Highlighting.h"
#include "platform/Registry.h"

namespace hp {

void HighlightingOff::Stop() {
    if (Highlighting* h = highlighting.Get()) h->Stop();
    if (SceneObject* a = arrow.Get()) a->SetActive(false);
}

HP_REGISTER(HighlightingOff, "HighlightingOff") {
    t.Field("arrow", &HighlightingOff::arrow).Field("highlighting", &HighlightingOff::highlighting);
    t.Op("Stop", &HighlightingOff::Stop);
}

}  // namespace hp
