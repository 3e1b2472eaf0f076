#include "NewScripts/LoadPort.h"

#include "platform/Analytics.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hp {

void LoadPort::OnTriggerEnter(Collider& other) {
    SceneObject& body = *other.Object();
    // A car's body counts by its own tag, the player by the root of whatever part entered.
    if (!body.Root()->CompareTag("Player") && !body.CompareTag("Car")) return;
    uiFader->Fade(UIFader::FADE::FadeOut, 2.0f, 0.0f);
    uiFader->ShowMessage("Loading", 1.8f);
    StartRoutine(LoadLevel(2.0f));
    Analytics::RecordEvent(AnalyticsEvent::LOAD_PORT);
}

Routine LoadPort::LoadLevel(float delay) {
    co_await WaitSeconds{delay};
    Scene::LoadScene(sceneName);
}

HP_REGISTER(LoadPort, "LoadPort") {
    t.Requires("uiFader");
    t.Field("uiFader", &LoadPort::uiFader).Field("sceneName", &LoadPort::sceneName);
    t.Op("LoadLevel", &LoadPort::LoadLevel);
}

}  // namespace hp
