#pragma once
// Where the chased car joins the route: the chase begins with a banner and the theme.

#include "platform/SceneScript.h"

namespace hp {

class NewCar : public SceneScript {
public:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace hp
