/*
 * Translates the player's input into requests to a character motor. Awake finds the motor, Start
 * loads the control layout, and Update then sends movement, aim, fire, zoom, crouch and reload.
 * Movement is relative to the screen: Push gives the stick's two axes and ScreenForward the level
 * direction that "up" stands for.
 */
#include "platform/PlayerController.h"

#include <cmath>

#include "platform/Input.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Rendering.h"

namespace hp {

namespace {
Vec3 Level(Vec3 v) { return Vec3{v.x, 0, v.z}; }
}  // namespace

void PlayerController::Awake() {
    // A motor assigned beforehand is kept; otherwise one on the same object is looked up.
    if (!Motor) Motor = GetComponent<CharacterMotor>();
}

// The stored layout wins over the scene's value; the layout switch may change it again later.
void PlayerController::Start() { inputMode = PrefStore::GetInt("Controls", 0); }

Vec2 PlayerController::Push() const {
    Vec2 p;
    if (inputMode == 1) {
        p = Input::KeypadPush();
    } else {
        p.x = Input::GetAxis("Horizontal");
        p.y = Input::GetAxis("Vertical");
    }
    // Diagonals are no faster than straight pushes.
    float len = p.Magnitude();
    // A push of (1, 1) has length 1.41 and becomes about (0.71, 0.71), while (0.3, 0.4) keeps its
    // length of 0.5 for the thresholds in Update.
    return len > 1.0f ? p / len : p;
}

Vec3 PlayerController::ScreenForward() const {
    // A Forward with no level part counts as unset, and the main camera's direction is used.
    Vec3 f = Level(Forward);
    if (f.SqrMagnitude() <= 1e-10f) {
        Camera* cam = Camera::Main();
        f = cam ? Level(cam->Transform().Forward()) : Vec3::Forward();
    }
    // A camera looking straight down has no level forward; the world's stands in.
    return f.SqrMagnitude() > 1e-10f ? f.Normalized() : Vec3::Forward();
}

void PlayerController::Update() {
    CharacterMotor* m = Motor.Get();
    if (!m) return;

    Vec2 push = Push();
    float amount = push.Magnitude();
    // The test against 0 protects the division below when DeadZone is 0.
    if (amount > 0 && amount >= DeadZone) {
        Vec3 fwd = ScreenForward();
        Vec3 right{fwd.z, 0, -fwd.x};
        // Dividing by the amount leaves a direction of length 1, so push strength only picks
        // between the two speeds. A push of (0.3, 0.4) gives 0.6 right and 0.8 forward.
        Vec3 dir = (right * push.x + fwd * push.y) / amount;
        m->InputMovement({dir, amount >= RunThreshold ? 1.0f : 0.5f});
    }

    bool fire = Input::GetButton(FireButton);
    bool zoom = Input::GetButton(ZoomButton);
    // Firing and zooming imply aiming, so either button works without the aim button.
    if (fire || zoom || Input::GetButton(AimButton)) m->InputAim();
    if (fire) m->InputFire();
    if (zoom) m->InputZoom();
    if (Input::GetButton(CrouchButton)) m->InputCrouch();
    // Reload reacts to the press alone; the other buttons repeat their request every frame while
    // held.
    if (Input::GetButtonDown(ReloadButton)) m->InputReload();
}

HP_REGISTER(PlayerController, "PlayerController") {
    t.Field("Motor", &PlayerController::Motor)
        .Field("inputMode", &PlayerController::inputMode)
        .Field("Forward", &PlayerController::Forward)
        .Field("DeadZone", &PlayerController::DeadZone)
        .Field("RunThreshold", &PlayerController::RunThreshold)
        .Field("FireButton", &PlayerController::FireButton)
        .Field("AimButton", &PlayerController::AimButton)
        .Field("ZoomButton", &PlayerController::ZoomButton)
        .Field("CrouchButton", &PlayerController::CrouchButton)
        .Field("ReloadButton", &PlayerController::ReloadButton);
    t.Op("SetInputMode", &PlayerController::SetInputMode);
}

}  // namespace hp
