/*
 * Start chooses the followed character and takes the stored save point as the sector index.
 * SetNextSector turns that index into a target and moves it on, so it has to run after Start,
 * which overwrites the index. Update then places the arrow, the camera and one of the two sector
 * icons from the character and the target. With no character nothing moves; with no target only
 * the arrow and camera do.
 */
#include "NewScripts/MiniMap.h"

#include <string>
#include <utility>

#include "platform/Device.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {

void MiniMap::Start() {
    mainCharacter = playerTransform;
    currentSector = PrefStore::GetInt("SavePoint", 0);
}

// With 3 sectors and a stored save point of 1, the first call picks entry 1, the second entry 2,
// and a third finds index 3 outside the list and keeps entry 2. A stored 5 leaves the first call
// without a target.
void MiniMap::SetNextSector() {
    const bool first = std::exchange(_firstCall, false);
    const bool inList = currentSector >= 0 && static_cast<size_t>(currentSector) < sectors.size();
    if (inList) {
        nextSectorTransform = sectors[static_cast<size_t>(currentSector)];
    } else if (currentSector < 0 || first) {
        // A stored save point the list does not reach (a damaged or foreign store): no guidance
        // rather than a target of another mission step. Past the end later on, the last target stays.
        nextSectorTransform = nullptr;
    }
    ++currentSector;
    if (SceneObject* target = nextSectorTransform.Get()) Debug::Log("Next sector: " + target->Name());
}

void MiniMap::SetMainCharacter(SceneObject* character) { mainCharacter = character; }

Vec3 MiniMap::RingPosition(Vec3 icon, Vec3 from, Vec3 target) {
    // The direction is normalised before its height is dropped, so a height difference draws the
    // icon inside the ring: for an offset of (30, 40, 0), u.x is 0.6 and the icon lies 27.6 units
    // out, not 46.
    const Vec3 u = (target - from).Normalized();
    return {icon.x + kRingRadius * u.x, icon.y, icon.z + kRingRadius * u.z};
}

void MiniMap::Update() {
    SceneObject* character = mainCharacter.Get();
    if (!character) return;
    const Vec3 m = character->Position();
    const Quat heading = Quat::Euler(90, character->EulerAngles().y, 0);
    SceneObject* icon = playerIndicatorTransform.Get();
    if (icon) icon->SetPositionAndRotation({m.x, kPlayerIconHeight, m.z}, heading);
    if (SceneObject* cam = miniMapCamera.Get())
        cam->SetPositionAndRotation({m.x, kCameraHeight, m.z}, heading);

    SceneObject* target = nextSectorTransform.Get();
    if (!target) return;
    SceneObject* farIcon = nextSectorIndicatorFarTransform.Get();
    SceneObject* nearIcon = nextSectorIndicatorNearTransform.Get();
    const Vec3 n = target->Position();
    // Height counts here too: a target 30 units away on the level and 40 below gives 2500, above
    // the limit of 2116, and is still far.
    if ((n - m).SqrMagnitude() < kNearDistanceSq) {
        if (farIcon) farIcon->SetActive(false);
        if (nearIcon) {
            nearIcon->SetActive(true);
            nearIcon->SetPosition({n.x, kNearIconHeight, n.z});
        }
        return;
    }
    if (nearIcon) nearIcon->SetActive(false);
    if (!farIcon) return;
    farIcon->SetActive(true);
    // The arrow has already been moved in this call, so the ring is centred on its new place;
    // without an arrow the same point is built from the character.
    const Vec3 i = icon ? icon->Position() : Vec3{m.x, kPlayerIconHeight, m.z};
    farIcon->SetPosition(RingPosition(i, m, n));
    farIcon->LookAt(i);
}

HP_REGISTER(MiniMap, "MiniMap") {
    t.Field("playerIndicatorTransform", &MiniMap::playerIndicatorTransform)
        .Field("playerTransform", &MiniMap::playerTransform)
        .Field("miniMapCamera", &MiniMap::miniMapCamera)
        .Field("nextSectorIndicatorFarTransform", &MiniMap::nextSectorIndicatorFarTransform)
        .Field("nextSectorIndicatorNearTransform", &MiniMap::nextSectorIndicatorNearTransform)
        .Field("mainCharacter", &MiniMap::mainCharacter)
        .Field("sectors", &MiniMap::sectors)
        .Field("currentSector", &MiniMap::currentSector)
        .Field("nextSectorTransform", &MiniMap::nextSectorTransform);
    t.Op("SetNextSector", &MiniMap::SetNextSector).Op("SetMainCharacter", &MiniMap::SetMainCharacter);
}

}  // namespace hp
