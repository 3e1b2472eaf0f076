/*
 * Collects points in a static in-memory total, which saving adds to the stored integer and then
 * clears.
 */
#include "platform/PlayerExperience.h"

#include <string>

#include "platform/Device.h"
#include "platform/PrefStore.h"

namespace hp {

namespace {
constexpr const char* kKey = "PlayerXP";
}

int32_t PlayerExperience::ExperiencePoints() { return PrefStore::GetInt(kKey, 0); }

void PlayerExperience::SetExperiencePoints(int32_t value) { PrefStore::SetInt(kKey, value); }

void PlayerExperience::AddExperience(int32_t amount) {
    sectorExperiencePoints += amount;
    Debug::Log(std::to_string(sectorExperiencePoints));
}

void PlayerExperience::SaveExperience() {
    SetExperiencePoints(ExperiencePoints() + sectorExperiencePoints);
    // Without this reset a second save would bank the same points again: 100 + 30 gives 130, then
    // 160.
    sectorExperiencePoints = 0;
}

}  // namespace hp
