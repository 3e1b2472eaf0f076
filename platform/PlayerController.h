#pragma once
// The player's movement controller (the character's touch controller): turns the on-screen
// controls into the inputs of the character motor on the same object, once per frame, before the
// motor steps.
//
// Input mode 0 moves by the joystick's axes "Horizontal" and "Vertical"; mode 1 by the keypad's
// buttons "Up", "Down", "Left" and "Right" (forward, back, left, right). The mode is read from the
// stored "Controls" before the first frame and changed by "SetInputMode" (the layout switch).
// Movement is relative to the screen: `Forward` when a camera has set it (the mobile camera does,
// every frame), else the main camera's view, levelled. A small push walks, a full one runs.
//
// Held buttons: `FireButton` aims and fires, `AimButton` aims, `ZoomButton` aims precisely (the
// orbit camera slows its turning on the same button), `CrouchButton` crouches; `ReloadButton`
// reloads when pressed. Where the character looks and where its shots go is the camera's part.

#include <string>

#include "platform/CharacterMotor.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class PlayerController : public SceneScript {
public:
    // The motor it drives; the one on the same object when not set.
    Ref<CharacterMotor> Motor;
    // 0 joystick axes, 1 keypad buttons.
    int inputMode = 0;
    // The screen's forward direction in the world; zero: the main camera's view.
    Vec3 Forward{};
    // Pushes below this (of a full push) are ignored; from RunThreshold on the character runs.
    float DeadZone = 0.1f;
    float RunThreshold = 0.9f;
    std::string FireButton = "Fire";
    std::string AimButton = "Aim";
    std::string ZoomButton = "Zoom";
    std::string CrouchButton = "Crouch";
    std::string ReloadButton = "Reload";

    void SetInputMode(int mode) { inputMode = mode; }
    int InputMode() const { return inputMode; }
    // This frame's push of the controls: x right, y forward, each −1..1, at most 1 long.
    Vec2 Push() const;
    // The level world direction that a forward push moves towards.
    Vec3 ScreenForward() const;

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace hp
