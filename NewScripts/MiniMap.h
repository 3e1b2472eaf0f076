#pragma once
// The heading-up mini-map: a camera high above the followed character looks straight down,
// turned with its heading, at map icons placed between it and the town: the player's arrow and
// the guidance icon of the next sector of the mission. A far sector's icon rides on a ring
// around the arrow on the sector's side; a near one sits on the sector itself. Each save point
// passed moves the guidance on to the next entry of `sectors`.

#include <cstdint>
#include <vector>

#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class MiniMap : public SceneScript {
public:
    // Heights of the map layer and the ring, in world units.
    static constexpr float kPlayerIconHeight = 300;
    static constexpr float kCameraHeight = 600;
    static constexpr float kNearIconHeight = 250;
    static constexpr float kRingRadius = 46;
    static constexpr float kNearDistanceSq = 46 * 46;

    Ref<SceneObject> playerIndicatorTransform;
    Ref<SceneObject> playerTransform;
    Ref<SceneObject> miniMapCamera;
    Ref<SceneObject> nextSectorIndicatorFarTransform;
    Ref<SceneObject> nextSectorIndicatorNearTransform;
    Ref<SceneObject> mainCharacter;
    // Entry i is where the player is guided after save point i.
    std::vector<Ref<SceneObject>> sectors;
    int32_t currentSector = 0;
    Ref<SceneObject> nextSectorTransform;

    // Guides to sectors[currentSector] and moves the counter on.
    void SetNextSector();
    // The map follows another character (the car while the player drives it).
    void SetMainCharacter(SceneObject* character);

    void Start() override;
    void Update() override;

    // Where an icon rides on the ring around the player's arrow `icon` for a target at
    // `target` seen from `from`: the 3-D direction's level part, 46 units out.
    static Vec3 RingPosition(Vec3 icon, Vec3 from, Vec3 target);

private:
    bool _firstCall = true;  // no SetNextSector since the scene began
};

}  // namespace hp
