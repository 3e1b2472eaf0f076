/*
 * Copies the spawn point's position and rotation into the preference store as two records and
 * later applies them to the car. All three operations build their keys from the car's current
 * name, so the name must be the same when saving and when loading.
 */
#include "NewScripts/SaveCarPosition.h"

#include "platform/FloatArrayRecord.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {

void SaveCarPosition::SavePosition() {
    FloatArrayRecord::SetVec3(PosKey(), spawnPoint->Position());
    FloatArrayRecord::SetQuat(RotKey(), spawnPoint->Rotation());
}

bool SaveCarPosition::LoadPosition() {
    const std::string pos = PosKey(), rot = RotKey();
    // Both records are checked before the car is touched: with only one of them the car stays put,
    // and the false result lets SavePont try its SaveObjectPosition.
    if (!PrefStore::HasKey(pos) || !PrefStore::HasKey(rot)) return false;
    car->SetPosition(FloatArrayRecord::GetVec3(pos, spawnPoint->Position()));
    car->SetRotation(FloatArrayRecord::GetQuat(rot, spawnPoint->Rotation()));
    return true;
}

void SaveCarPosition::Reset() {
    const std::string pos = PosKey(), rot = RotKey();
    if (PrefStore::HasKey(pos)) PrefStore::DeleteKey(pos);
    if (PrefStore::HasKey(rot)) PrefStore::DeleteKey(rot);
}

HP_REGISTER(SaveCarPosition, "SaveCarPosition") {
    t.Requires("spawnPoint", "car");
    t.Field("spawnPoint", &SaveCarPosition::spawnPoint).Field("car", &SaveCarPosition::car);
    t.Op("SavePosition", &SaveCarPosition::SavePosition)
        .Op("LoadPosition", &SaveCarPosition::LoadPosition)
        .Op("Reset", &SaveCarPosition::Reset);
}

}  // namespace hp
