#pragma once
// The store a build is made for.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace hp {

enum class Market : int32_t { GooglePlay = 0, Amazon = 1, AppStore = 2 };

template <>
struct EnumNames<Market> {
    static std::vector<std::string_view> names() { return {"GooglePlay", "Amazon", "AppStore"}; }
};

}  // namespace hp
