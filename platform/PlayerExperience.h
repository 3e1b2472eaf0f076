#pragma once
// The player's experience: enemy kills since the last new save point are kept in memory and
// banked into "PlayerXP" when a new save point is reached. The enemies' strength follows it.

#include <cstdint>

namespace hp {

class PlayerExperience {
public:
    PlayerExperience() = delete;

    // Kills since the last new save point; in memory only, for the whole run of the application.
    static inline int32_t sectorExperiencePoints = 0;

    // The banked points ("PlayerXP").
    static int32_t ExperiencePoints();
    static void SetExperiencePoints(int32_t value);
    // Banked plus not yet banked.
    static int32_t CurrentExperiencePoints() { return ExperiencePoints() + sectorExperiencePoints; }

    static void AddExperience(int32_t amount);
    static void SaveExperience();
};

}  // namespace hp
