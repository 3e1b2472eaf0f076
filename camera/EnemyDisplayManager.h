#pragma once
// The marks over the 3-D view for the enemies that have noticed the player: a health bar over
// each one well inside the screen, an arrow at the screen edge pointing the way to each of the
// others, and the target cross on the enemy the auto-aim holds. Bars and arrows are copies of
// two template elements, made when their enemy first qualifies and destroyed the first frame
// it no longer does. Marks are kept by handle, so a destroyed enemy is never read.

#include <utility>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

struct CharacterEntry;
class ThirdPersonCamera;

class EnemyDisplayManager : public SceneScript {
public:
    Ref<SceneObject> HealthPrototype;
    Ref<SceneObject> ArrowPrototype;
    Ref<SceneObject> targetCross;
    Ref<SceneObject> Player;
    Vec2 Offset{0, 0.1f};
    Ref<ThirdPersonCamera> TPC;

    EnemyDisplayManager();

    void TargetCrossON(Vec3 pos);
    void TargetCrossOFF();

    // The bar or arrow of an enemy; none when it has no such mark.
    SceneObject* BarOf(const SceneObject* enemy) const { return Lookup(_bars, enemy); }
    SceneObject* ArrowOf(const SceneObject* enemy) const { return Lookup(_away, enemy); }
    int BarCount() const { return static_cast<int>(_bars.size()); }
    int ArrowCount() const { return static_cast<int>(_away.size()); }

    // Where an arrow goes for a viewport point (x, y 0..1, z the depth): the place on screen
    // (0..1) and the in-plane turn in degrees (0 points up, counter-clockwise).
    static Vec3 ArrowPlacement(Vec3 viewport);

    void LateUpdate() override;

private:
    using Marks = std::vector<std::pair<Ref<SceneObject>, Ref<SceneObject>>>;
    static SceneObject* Lookup(const Marks& marks, const SceneObject* enemy);
    // Whether a registry entry gets any mark: an aware, living enemy that is not the player.
    bool Qualifies(const CharacterEntry& e) const;
    bool Kept(const SceneObject* obj) const;
    SceneObject* MarkFor(Marks& marks, SceneObject& enemy, const SceneObject& prototype, bool isBar);
    void CleanUp(Marks& marks);

    Marks _bars;
    Marks _away;
    std::vector<const SceneObject*> _keep;
};

}  // namespace hp
