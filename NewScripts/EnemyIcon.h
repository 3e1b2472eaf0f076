#pragma once
// An enemy's marks on the mini-map: a near icon over the enemy while it is close to the player,
// a far icon on the ring around the player's arrow, on the enemy's side, while it is farther.
// The icons are made a second after the script is enabled and go when the enemy dies; in a
// scene without a mini-map the script removes itself.

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class MiniMap;

class EnemyIcon : public SceneScript {
public:
    Ref<SceneObject> iconTemplateFar;
    Ref<SceneObject> iconTemplateNear;
    Ref<SceneObject> m_transform;
    Ref<SceneObject> m_transformIndicatorFar;
    Ref<SceneObject> m_transformIndicatorNear;
    Ref<MiniMap> miniMap;
    Ref<SceneObject> indicatorFar;
    Ref<SceneObject> indicatorNear;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    // Sent by the enemy's character health when it dies.
    void OnDead();

    Routine FindMiniMap();
    Routine ShowIcon();

private:
    bool IsDead() const;
    void DestroyIcons();
    bool _dead = false;
};

}  // namespace hp
