#pragma once
// The port scene starts behind the loading image and uncovers it.

#include "NewScripts/UIFader.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class LoadPort2 : public SceneScript {
public:
    Ref<UIFader> uiFader;

    void Start() override;
};

}  // namespace hp
