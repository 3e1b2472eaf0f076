/*
 * Converts bytes to Base64 text and back, using the standard alphabet and requiring "=" padding.
 * Both directions work in groups of three bytes and four characters, packed into a 24-bit number
 * with the first one in the highest bits. Decoding looks characters up in a reverse table built at
 * compile time from the encoding alphabet, so the two directions cannot disagree.
 */
#include <array>

#include "platform/Device.h"

namespace hp {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t kInvalid = 0xff;
constexpr std::array<uint8_t, 256> MakeReverse() {
    std::array<uint8_t, 256> r{};
    for (auto& v : r) v = kInvalid;
    for (int i = 0; i < 64; ++i) r[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return r;
}
constexpr std::array<uint8_t, 256> kReverse = MakeReverse();
}  // namespace

std::string Base64::Encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The absent bytes count as zero: a lone 0x4D gives n = 0x4D0000, digits 19 and 16, hence
        // "TQ==".
        uint32_t n = uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> Base64::Decode(std::string_view text) {
    // Empty text passes this test and decodes to an empty vector, not to a failure.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // A group yields one byte fewer than its usable characters, so "TQ==" has 2 and gives one
        // byte.
        size_t usable = last ? 4 - pad : 4;
        uint32_t n = 0;
        for (size_t k = 0; k < 4; ++k) {
            uint32_t v = 0;
            if (k < usable) {
                v = kReverse[static_cast<uint8_t>(text[i + k])];
                if (v == kInvalid) return std::nullopt;  // outside the alphabet, or "=" before the end
            }
            // Padding places still shift in six zero bits, which keeps the bytes at the same
            // positions in short groups.
            n = (n << 6) | v;
        }
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (usable >= 3) out.push_back(static_cast<uint8_t>(n >> 8));
        if (usable == 4) out.push_back(static_cast<uint8_t>(n));
        // Bits below the last whole byte must be zero, so each byte string has one spelling.
        if (usable == 2 && (n & 0xffff) != 0) return std::nullopt;
        if (usable == 3 && (n & 0xff) != 0) return std::nullopt;
    }
    return out;
}

}  // namespace hp
