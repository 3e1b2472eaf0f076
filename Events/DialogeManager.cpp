/*
 * Steps a two-page dialogue forward by clicks. Enabling it opens the first page, the first
 * accepted click swaps to the second, and the next one posts the order, starts the theme and
 * destroys the dialogue's object. `counter` tells which page is showing and `currentTime` when it
 * opened.
 */
#include "Events/DialogeManager.h"

#include "Events/AudioManager.h"
#include "Events/Message.h"
#include "platform/Analytics.h"
#include "platform/Animation.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {
namespace {
// A page ignores clicks this long after it opened, so a tap meant for the last page does not
// skip the next one.
constexpr float kPageSeconds = 1.0f;

// A page without an Animation simply appears.
void OpenPage(SceneObject& page) {
    page.SetActive(true);
    if (auto* animation = page.GetComponent<Animation>()) animation->Play();
}
}  // namespace

void DialogeManager::OnEnable() {
    OpenPage(*carPanel);
    currentTime = static_cast<float>(Time::TimeSinceStart());
}

void DialogeManager::OnPointerClick(const PointerEvent&) {
    Analytics::RecordEvent(AnalyticsEvent::DIALOGUE_CLICK);
    const float now = static_cast<float>(Time::TimeSinceStart());
    // A page opened at 10.0 ignores a click at 10.6 and accepts one at 11.0. Ignored clicks leave
    // `currentTime` alone, so they do not prolong the wait.
    if (now - currentTime < kPageSeconds) return;
    if (counter != 0) {
        if (auto* message = Scene::FindFirst<Message>())
            message->MessageAnimation("Go to the port and deal with the situation!");
        if (AudioManager* audio = AudioManager::instance.Get()) audio->PlayTheme();
        Scene::Destroy(Object());
        return;
    }
    carPanel->SetActive(false);
    OpenPage(*playerPanel);
    currentTime = now;
    ++counter;
}

HP_REGISTER(DialogeManager, "DialogeManager") {
    t.Requires("carPanel", "playerPanel");
    t.Field("carPanel", &DialogeManager::carPanel)
        .Field("playerPanel", &DialogeManager::playerPanel)
        .Field("currentTime", &DialogeManager::currentTime)
        .Field("counter", &DialogeManager::counter);
}

}  // namespace hp
