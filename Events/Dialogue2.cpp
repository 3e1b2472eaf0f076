/*
 * Shows a single page when enabled and destroys its own object on the first click that comes late
 * enough. Clicks that are too early are still reported to analytics.
 */
#include "Events/Dialogue2.h"

#include "platform/Analytics.h"
#include "platform/Animation.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {
namespace {
constexpr float kOpenSeconds = 2.0f;
}  // namespace

void Dialogue2::OnEnable() {
    playerPanel->SetActive(true);
    if (auto* animation = playerPanel->GetComponent<Animation>()) animation->Play();
    currentTime = static_cast<float>(Time::TimeSinceStart());
}

void Dialogue2::OnPointerClick(const PointerEvent&) {
    Analytics::RecordEvent(AnalyticsEvent::DIALOGUE_CLICK);
    // Opened at 10.0, the page ignores a click at 11.5 and closes on one at 12.0.
    if (static_cast<float>(Time::TimeSinceStart()) - currentTime >= kOpenSeconds) Scene::Destroy(Object());
}

HP_REGISTER(Dialogue2, "Dialogue2") {
    t.Requires("playerPanel");
    t.Field("playerPanel", &Dialogue2::playerPanel).Field("currentTime", &Dialogue2::currentTime);
}

}  // namespace hp
