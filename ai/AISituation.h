#pragma once
// A fighter's tactical state and the situation record it was chosen on.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"

namespace hp {

class Cover;

enum class AIState : int32_t {
    none = 0,
    takeCover = 1,
    fireInCover = 2,
    hideInCover = 3,
    reloadInCover = 4,
    approach = 5,
    retreat = 6,
};

template <>
struct EnumNames<AIState> {
    static std::vector<std::string_view> names() {
        return {"none", "takeCover", "fireInCover", "hideInCover", "reloadInCover", "approach", "retreat"};
    }
};

// The trace's name of a state ("?" outside the enumeration).
inline std::string_view AIStateName(AIState s) {
    static const std::vector<std::string_view> names = EnumNames<AIState>::names();
    auto i = static_cast<size_t>(s);
    return i < names.size() ? names[i] : std::string_view("?");
}

// A plain value record, copied whole.
struct AISituation {
    Vec3 EnemyPosition;
    bool IsEnemyInCover = false;
    Ref<hp::Cover> TargetCover;  // none while approaching or retreating
    Vec3 TargetPosition;
    Vec3 CurrentPosition;
    Ref<hp::Cover> CurrentCover;
    bool IsNewCover = false;
    bool IsTargetCoverGood = false;
    bool CanSeeFromTargetPosition = false;
    int32_t BurstCount = 0;
    bool IsRetreating = false;
    bool IsGunReady = false;
};

}  // namespace hp
