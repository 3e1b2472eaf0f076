#pragma once
// The stored form of positions and rotations: a text value holding standard Base64 of
// one type byte (0 = 32-bit float) followed by the floats, each little-endian, in order.
// (1, 2, 3) is stored as "AAAAgD8AAABAAABAQA==".

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace hp {

class FloatArrayRecord {
public:
    static std::string Encode(std::span<const float> values);
    // The values of a record text. Damaged text (not Base64, a length that is not 1 + 4n, another
    // type byte) is reported on the debug log under `key` and holds no values.
    static std::vector<float> Decode(std::string_view key, std::string_view text);

    // Store the record under key as a text value; false when the store failed.
    static bool SetFloatArray(std::string_view key, std::span<const float> values);
    static bool SetVec3(std::string_view key, Vec3 value);
    static bool SetQuat(std::string_view key, Quat value);

    // None when the key is absent; otherwise the record's values (empty when damaged).
    static std::optional<std::vector<float>> GetFloatArray(std::string_view key);
    // The default only when the key is absent. A present record with fewer than 3 values is
    // (0, 0, 0), with fewer than 4 the identity rotation.
    static Vec3 GetVec3(std::string_view key, Vec3 defaultValue);
    static Quat GetQuat(std::string_view key, Quat defaultValue);
};

}  // namespace hp
