#pragma once
// Ends the guidance to something once it has been used: the glow stops and the arrow goes.
// Bound to a scene event (a button's click).

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Highlighting;

class HighlightingOff : public SceneScript {
public:
    Ref<SceneObject> arrow;
    Ref<Highlighting> highlighting;

    void Stop();
};

}  // namespace hp
