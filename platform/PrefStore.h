#pragma once
// The persistent key/value store: integer, float and text values by text key.
// Every write is on disk when the call returns. A get of a key that holds another type
// returns the default, as an absent key does.

#include <cstdint>
#include <string>
#include <string_view>

namespace hp {

struct PrefStore {
    // Writes report false when the store could not take them (the reason is logged).
    static bool SetInt(std::string_view key, int32_t value);
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static bool SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static bool SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static bool HasKey(std::string_view key);
    // Deleting an absent key is not a failure.
    static bool DeleteKey(std::string_view key);
};

}  // namespace hp
