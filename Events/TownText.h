#pragma once
// The opening orders of the town mission, ten seconds into the game: the police car's light bar
// comes on, the town theme starts and three banners follow one another.

#include "platform/Audio.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Message;

class TownText : public SceneScript {
public:
    AudioClip clipTown;
    Ref<Message> message;
    bool onWork = false;

    void Start() override;
    void Update() override;

private:
    Routine Orders();
};

}  // namespace hp
