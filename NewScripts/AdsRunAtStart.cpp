/*
 * Makes one request per scene start, straight to the manager's interstitial; without a manager or
 * an interstitial nothing happens.
 */
#include "NewScripts/AdsRunAtStart.h"

#include "NewScripts/AdsManager.h"
#include "platform/Registry.h"

namespace hp {

void AdsRunAtStart::Start() {
    AdsManager* manager = AdsManager::Instance();
    if (!manager) return;
    if (InterstitialAds* ads = manager->interstitialAds.Get()) ads->ShowAds();
}

HP_REGISTER(AdsRunAtStart, "AdsRunAtStart") {}

}  // namespace hp
