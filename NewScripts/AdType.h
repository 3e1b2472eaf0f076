#pragma once
// The two ad formats the game shows.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace hp {

enum class AdType : int32_t { Interstitial = 0, Rewarded = 1 };

template <>
struct EnumNames<AdType> {
    static std::vector<std::string_view> names() { return {"Interstitial", "Rewarded"}; }
};

}  // namespace hp
