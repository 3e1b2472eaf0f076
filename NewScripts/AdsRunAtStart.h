#pragma once
// Asks for an interstitial when its scene begins; the format's own pause decides whether one
// shows.

#include "platform/SceneScript.h"

namespace hp {

class AdsRunAtStart : public SceneScript {
public:
    void Start() override;
};

}  // namespace hp
