#pragma once
// A placeholder's stand-in geometry goes when the scene starts; the object itself stays.

#include "platform/SceneScript.h"

namespace hp {

class Proxies : public SceneScript {
public:
    void Awake() override;
};

}  // namespace hp
