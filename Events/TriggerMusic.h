#pragma once
// A music volume on the route: the first time the player walks in, the theme cross-fades to
// this volume's clip.

#include "platform/Audio.h"
#include "platform/SceneScript.h"

namespace hp {

class TriggerMusic : public SceneScript {
public:
    AudioClip triggerMusic;

    void OnTriggerEnter(Collider& other) override;

private:
    // The removal takes effect at the end of the frame; a second body in the same step must
    // not start the fade again.
    bool _done = false;
};

}  // namespace hp
