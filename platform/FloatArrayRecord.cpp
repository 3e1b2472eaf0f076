/*
 * Packs lists of floats into Base64 text for the preference store and unpacks them again. Vectors
 * and rotations are written through SetFloatArray and Encode and read back through GetFloatArray
 * and Decode, which checks the text before it reads a float. Absent and damaged stay apart all the
 * way up: an absent key is nullopt and gives the caller's default, a damaged record is an empty
 * list and gives zero or identity.
 */
#include "platform/FloatArrayRecord.h"

#include <bit>
#include <cstdint>

#include "platform/Device.h"
#include "platform/PrefStore.h"

namespace hp {
namespace {
constexpr uint8_t kFloatType = 0;
}  // namespace

std::string FloatArrayRecord::Encode(std::span<const float> values) {
    std::vector<uint8_t> bytes;
    bytes.reserve(1 + 4 * values.size());
    bytes.push_back(kFloatType);
    for (float v : values) {
        auto bits = std::bit_cast<uint32_t>(v);
        // Shifting out the low byte first fixes the stored order whatever the machine's own: 1.0f
        // is 0x3F800000 and goes out as 00 00 80 3F.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return Base64::Encode(bytes);
}

std::vector<float> FloatArrayRecord::Decode(std::string_view key, std::string_view text) {
    auto decoded = Base64::Decode(text);
    // A lone type byte passes, as 0 % 4 is 0, and gives an empty list without a log line. 13 bytes
    // hold three floats; 12 are refused.
    if (!decoded || decoded->empty() || (decoded->size() - 1) % 4 != 0) {
        Debug::LogError("Corrupt preference file for " + std::string(key));
        return {};
    }
    const std::vector<uint8_t>& bytes = *decoded;
    if (bytes[0] != kFloatType) {
        Debug::LogError(std::string(key) + " is not a " + "Float" + " array");
        return {};
    }
    std::vector<float> values;
    values.reserve((bytes.size() - 1) / 4);
    for (size_t i = 1; i + 4 <= bytes.size(); i += 4) {
        uint32_t bits = uint32_t{bytes[i]} | (uint32_t{bytes[i + 1]} << 8) | (uint32_t{bytes[i + 2]} << 16) |
                        (uint32_t{bytes[i + 3]} << 24);
        values.push_back(std::bit_cast<float>(bits));
    }
    return values;
}

bool FloatArrayRecord::SetFloatArray(std::string_view key, std::span<const float> values) {
    return PrefStore::SetString(key, Encode(values));
}

bool FloatArrayRecord::SetVec3(std::string_view key, Vec3 value) {
    const float v[] = {value.x, value.y, value.z};
    return SetFloatArray(key, v);
}

bool FloatArrayRecord::SetQuat(std::string_view key, Quat value) {
    const float v[] = {value.x, value.y, value.z, value.w};
    return SetFloatArray(key, v);
}

std::optional<std::vector<float>> FloatArrayRecord::GetFloatArray(std::string_view key) {
    if (!PrefStore::HasKey(key)) return std::nullopt;
    // A key holding an integer or float rather than text reads as empty text: a damaged record.
    return Decode(key, PrefStore::GetString(key));
}

Vec3 FloatArrayRecord::GetVec3(std::string_view key, Vec3 defaultValue) {
    auto values = GetFloatArray(key);
    if (!values) return defaultValue;
    // Longer records are accepted and the values past the third ignored.
    if (values->size() < 3) return Vec3{};
    return {(*values)[0], (*values)[1], (*values)[2]};
}

Quat FloatArrayRecord::GetQuat(std::string_view key, Quat defaultValue) {
    auto values = GetFloatArray(key);
    if (!values) return defaultValue;
    if (values->size() < 4) return Quat::Identity();
    return {(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
}

}  // namespace hp
