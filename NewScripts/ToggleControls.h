#pragma once
// The on-screen layout switch: joystick with zoom button, or four-direction keypad. Every
// scene load starts in joystick mode.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class ToggleControls : public SceneScript {
public:
    Ref<SceneObject> joystick;
    Ref<SceneObject> keypad;
    Ref<SceneObject> buttonZoom;

    void Start() override;
    void OnJoystickSelected();
    void OnKeypadSelected();

private:
    void Select(int mode);
};

}  // namespace hp
