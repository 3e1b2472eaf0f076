/*
 * Forwards each operation to a platform call, with no state of its own, so that scene bindings can
 * reach these calls by name.
 */
#include "NewScripts/Utils2.h"

#include "platform/Analytics.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {

void Utils2::LoadScene(const std::string& name) { Scene::LoadScene(name); }

void Utils2::OpenUrl(const std::string& url) { Device::OpenUrl(url); }

// Inside this class the plain name Analytics means the method, so the full qualification is
// needed.
void Utils2::Analytics(const std::string& name) { ::hp::Analytics::RecordEvent(name); }

void Utils2::Quit() { Device::Quit(); }

void Utils2::TimeScale(float scale) { Time::SetTimeScale(scale); }

HP_REGISTER(Utils2, "Utils2") {
    t.Op("LoadScene", &Utils2::LoadScene)
        .Op("OpenUrl", &Utils2::OpenUrl)
        .Op("Analytics", &Utils2::Analytics)
        .Op("Quit", &Utils2::Quit)
        .Op("TimeScale", &Utils2::TimeScale);
}

}  // namespace hp
