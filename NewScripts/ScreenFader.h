#pragma once
// The logo screen: the logo fades in, holds, fades out, and then the next scene loads.

#include <string>

#include "platform/Color32.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"
#include "platform/Ui.h"

namespace hp {

class ScreenFader : public SceneScript {
public:
    float fadeSpeed = 1.5f;
    float showLogoDelay = 5.0f;
    std::string nextLevelName;
    Ref<Image> image;
    Color32 colorWhite{255, 255, 255, 0};
    Color32 colorBlack{255, 255, 255, 255};
    bool up = true;

    void Awake() override;
    void Update() override;
    void ShowLogo();

private:
    bool _loadRequested = false;  // a refused name is not asked for again every frame
};

}  // namespace hp
