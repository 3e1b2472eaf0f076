// On the cover range (content/scenes/cover_range.json) the player walks and fires by the real
// movement controller from a scripted --input timeline; this script stands in for the orbit
// camera's auto-aim, which the range has no camera for: it points the character's look and fire
// targets at the target's chest. It logs each change of the character's cover and the target's
// fall, so the trace tells where every hit came from.
#include <string>

#include "platform/CharacterMotor.h"
#include "platform/Device.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class CoverRangeSpotter : public SceneScript {
public:
    // The motor aimed for; the one on the same object when not set.
    Ref<CharacterMotor> motor;
    Ref<SceneObject> target;
    // Aimed at this far above the target's position.
    float aimHeight = 1.4f;

    void Awake() override {
        if (!motor) motor = GetComponent<CharacterMotor>();
    }

    void Update() override {
        CharacterMotor* m = motor.Get();
        if (!m) return;
        if (SceneObject* t = target.Get()) {
            Vec3 aim = t->Position() + Vec3::Up() * aimHeight;
            m->SetLookTarget(aim);
            m->FireTarget = aim;
        }
        // The motor steps after this hook, so this reads the cover of the last frame.
        int where = m->IsInTallCover() ? 2 : m->IsInLowCover() ? 1 : 0;
        if (where != _where) {
            _where = where;
            static const char* const kNames[] = {"range: in the open", "range: in low cover",
                                                 "range: in tall cover"};
            Debug::Log(kNames[where]);
        }
    }

    // Bound to the target's death in the scene.
    void OnTargetDown() { Debug::Log("range: target down"); }

private:
    int _where = 0;
};

}  // namespace hp

using namespace hp;

HP_REGISTER(CoverRangeSpotter, "CoverRangeSpotter") {
    t.Field("motor", &CoverRangeSpotter::motor)
        .Field("target", &CoverRangeSpotter::target)
        .Field("aimHeight", &CoverRangeSpotter::aimHeight);
    t.Op("OnTargetDown", &CoverRangeSpotter::OnTargetDown);
}
