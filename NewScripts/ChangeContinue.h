#pragma once
// A point along the route from which a defeat is continued for free or only after an ad.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class ChangeContinue : public SceneScript {
public:
    Ref<SceneObject> continueWithAds;
    Ref<SceneObject> continueWithoutAds;
    bool isAds = false;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
