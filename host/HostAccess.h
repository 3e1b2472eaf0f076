#pragma once
// The host's records on platform objects, which game code neither sees nor changes: a collider's
// and a body's place in the physics world, a walker's slot in the navigation crowd, and an ad's
// state as the ad service keeps it. Platform classes name only this class as a friend; the host
// reaches their records through it, and game code has no way to include it.

#include <memory>

#include "platform/Ads.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

namespace hp {

class HostAccess {
public:
    static void SetProxy(Collider& c, ColliderProxy* p) { c._proxy = p; }
    static void SetProxy(Rigidbody& b, BodyProxy* p) { b._proxy = p; }
    static void SetCrowdIndex(NavMeshAgent& a, int i) { a._crowdIndex = i; }

    static void MarkShown(FullScreenAd& ad) { ad._shown = true; }
    static void MarkDestroyed(FullScreenAd& ad) { ad._destroyed = true; }
    static void RaiseLoaded(AdLoader& loader, std::shared_ptr<FullScreenAd> ad) {
        loader.RaiseLoaded(std::move(ad));
    }
};

}  // namespace hp
