/*
 * Blends the image's colour each frame towards colorBlack while up is true, and towards colorWhite
 * once ShowLogo has cleared it. With the default colours only the alpha differs, so the blend
 * changes opacity.
 */
#include "NewScripts/ScreenFader.h"

#include <algorithm>

#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {

void ScreenFader::Awake() {
    image = GetComponent<Image>();
    image->color = colorWhite.ToColor();
    Invoke("ShowLogo", showLogoDelay);
}

void ScreenFader::ShowLogo() { up = false; }

void ScreenFader::Update() {
    // The share grows with the time the application has run, so after 1 / fadeSpeed seconds
    // every step lands on its target at once.
    const float f = std::clamp(fadeSpeed * static_cast<float>(Time::TimeSinceStart()), 0.0f, 1.0f);
    const Color32 next = Color32::Lerp(Color32::From(image->color), up ? colorBlack : colorWhite, f);
    image->color = next.ToColor();
    // Awake starts the image at colorWhite, so the test of up keeps that first transparency from
    // triggering the load. Alpha 2 passes (2 / 255 is about 0.008) and 3 does not (about 0.012).
    if (!up && next.a / 255.0f <= 0.01f && !nextLevelName.empty() && !_loadRequested) {
        _loadRequested = true;
        Scene::LoadScene(nextLevelName);
    }
}

HP_REGISTER(ScreenFader, "ScreenFader") {
    t.Needs<Image>();
    t.Field("fadeSpeed", &ScreenFader::fadeSpeed)
        .Field("showLogoDelay", &ScreenFader::showLogoDelay)
        .Field("nextLevelName", &ScreenFader::nextLevelName)
        .Field("colorWhite", &ScreenFader::colorWhite)
        .Field("colorBlack", &ScreenFader::colorBlack)
        .Field("up", &ScreenFader::up);
    t.Op("ShowLogo", &ScreenFader::ShowLogo);
}

}  // namespace hp
