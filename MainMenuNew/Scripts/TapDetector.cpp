/*
 * Raises OnTouch when a first touch begins clear of the interface and a ray from the main camera
 * through it hits something on tapLayer within 100 units.
 */
#include "MainMenuNew/Scripts/TapDetector.h"

#include "platform/Input.h"
#include "platform/Registry.h"
#include "platform/Rendering.h"

namespace hp {

void TapDetector::HandleTouchControl() {
    if (Input::TouchCount() == 0) return;
    // The first finger only, and only in the frame it comes down.
    const Touch touch = Input::GetTouch(0);
    if (touch.phase != TouchPhase::Began) return;
    // The detector is optional: without one, the touch goes straight on to the ray test.
    if (UIBlockerDetector* ui = uiDetector.Get(); ui && ui->IsTouchingUI(touch.position)) return;
    Camera* camera = Camera::Main();
    if (!camera) return;
    RaycastHit hit;
    if (Physics::Raycast(camera->ScreenPointToRay(touch.position), hit, 100.0f, tapLayer)) OnTouch.Invoke();
}

HP_REGISTER(TapDetector, "TapDetector") {
    t.Field("OnTouch", &TapDetector::OnTouch)
        .Field("tapLayer", &TapDetector::tapLayer)
        .Field("uiDetector", &TapDetector::uiDetector);
}

}  // namespace hp
