#pragma once
// Shows its object only in the builds it belongs to: the Amazon store's, or every other.

#include "platform/SceneScript.h"

namespace hp {

class AmazonSwitcher : public SceneScript {
public:
    bool isAmazon = false;

    void Start() override;
};

}  // namespace hp
