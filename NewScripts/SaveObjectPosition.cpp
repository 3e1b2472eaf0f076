/*
 * Stores one object's own position and rotation as two records and puts them back on request.
 * Unlike SaveCarPosition, loading reports nothing and needs no check first, since each read brings
 * its own fallback. The keys come from the object's name, so saved objects need distinct names.
 */
#include "NewScripts/SaveObjectPosition.h"

#include "platform/FloatArrayRecord.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"

namespace hp {

void SaveObjectPosition::SavePosition() {
    FloatArrayRecord::SetVec3(PosKey(), obj->Position());
    FloatArrayRecord::SetQuat(RotKey(), obj->Rotation());
}

void SaveObjectPosition::LoadPosition() {
    // The fallback is taken from the present position: with no record, a height of 1.0 becomes
    // 1.2.
    obj->SetPosition(FloatArrayRecord::GetVec3(PosKey(), obj->Position() + Vec3{0, 0.2f, 0}));
    obj->SetRotation(FloatArrayRecord::GetQuat(RotKey(), obj->Rotation()));
}

void SaveObjectPosition::Reset() {
    const std::string pos = PosKey(), rot = RotKey();
    if (PrefStore::HasKey(pos)) PrefStore::DeleteKey(pos);
    if (PrefStore::HasKey(rot)) PrefStore::DeleteKey(rot);
}

HP_REGISTER(SaveObjectPosition, "SaveObjectPosition") {
    t.Requires("obj");
    t.Field("obj", &SaveObjectPosition::obj);
    t.Op("SavePosition", &SaveObjectPosition::SavePosition)
        .Op("LoadPosition", &SaveObjectPosition::LoadPosition)
        .Op("Reset", &SaveObjectPosition::Reset);
}

}  // namespace hp
