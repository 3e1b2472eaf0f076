#include "NewScripts/ToggleControls.h"

#include "NewScripts/ScriptLookup.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {
namespace {

// The player's movement controller takes its input mode through this operation (0 joystick
// axes, 1 keypad buttons); the first component in the scene that offers it is the one.
constexpr std::string_view kSetInputMode = "SetInputMode";

}  // namespace

void ToggleControls::Start() { OnJoystickSelected(); }

void ToggleControls::OnJoystickSelected() { Select(0); }

void ToggleControls::OnKeypadSelected() { Select(1); }

void ToggleControls::Select(int mode) {
    PrefStore::SetInt("Controls", mode);
    ScriptLookup::Call(ScriptLookup::FindFirstWithOp(kSetInputMode), kSetInputMode, mode);
    const bool joystickMode = mode == 0;
    joystick->SetActive(joystickMode);
    buttonZoom->SetActive(joystickMode);
    keypad->SetActive(!joystickMode);
}

HP_REGISTER(ToggleControls, "ToggleControls") {
    t.Requires("joystick", "keypad", "buttonZoom");
    t.Field("joystick", &ToggleControls::joystick)
        .Field("keypad", &ToggleControls::keypad)
        .Field("buttonZoom", &ToggleControls::buttonZoom);
    t.Op("OnJoystickSelected", &ToggleControls::OnJoystickSelected)
        .Op("OnKeypadSelected", &ToggleControls::OnKeypadSelected);
}

}  // namespace hp
