// A hazard of the town scene (content/scenes/town.json): a trigger volume that deals a
// character entering it (its health on the body's object or above) enough damage to die.
#include "platform/CharacterHealth.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class KillZone : public SceneScript {
public:
    float damage = 1000.0f;

    void OnTriggerEnter(Collider& other) override {
        if (auto* health = other.Object()->GetComponentInParent<CharacterHealth>()) health->Deal(damage);
    }
};

}  // namespace hp

using namespace hp;

HP_REGISTER(KillZone, "KillZone") { t.Field("damage", &KillZone::damage); }
