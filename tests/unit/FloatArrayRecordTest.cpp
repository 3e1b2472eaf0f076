/*
 * Pins down how float arrays are kept as Base64 text in the preference store, and what a read
 * returns when that text is damaged. The Base64 coding is checked by itself, then positions and
 * rotations go through the store and back, and a table of stored texts drives one parameterised
 * test that reads each text both as a position and as a rotation. The table's records are laid out
 * byte by byte here and share only the Base64 step with the code under test, so a wrong layout
 * cannot cancel itself out.
 */
#include "platform/FloatArrayRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "host/prefs/SqlitePrefStore.h"
#include "platform/Device.h"
#include "platform/PrefStore.h"
#include "unit/TraceCapture.h"

using hp::Base64;
using hp::FloatArrayRecord;
using hp::PrefStore;
using hp::Quat;
using hp::Vec3;

namespace {

class FloatArrayRecordTest : public ::testing::Test {
protected:
    void SetUp() override { hp::ClosePrefStore(); }
    void TearDown() override { hp::ClosePrefStore(); }
};

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Record text of a type byte followed by the raw bytes of the floats.
std::string Record(uint8_t type, std::vector<float> values, size_t extraBytes = 0) {
    // Each float goes in lowest byte first, whatever the machine's own byte order: 1.0f is
    // 0x3F800000 and becomes 00 00 80 3F after the type byte.
    std::vector<uint8_t> b{type};
    for (float v : values) {
        auto bits = std::bit_cast<uint32_t>(v);
        for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(bits >> s));
    }
    // The extra bytes spoil the length but not the coding: three floats and two extras make 15
    // bytes, which is good Base64, yet the 14 after the type byte do not divide by 4.
    b.insert(b.end(), extraBytes, 0);
    return Base64::Encode(b);
}

// Comparing with == would take -0.0f and 0.0f as equal and miss a lost sign.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
    };
    // The bytes fb ff bf split into the six-bit values 62, 63, 62, 63, so the last row covers the
    // two symbols that are neither letters nor digits.
    for (auto [plain, coded] : cases) {
        EXPECT_EQ(Base64::Encode(Bytes(plain)), coded);
        auto back = Base64::Decode(coded);
        ASSERT_TRUE(back) << coded;
        EXPECT_EQ(*back, Bytes(plain));
    }
}

TEST(Base64Test, RefusesTextThatIsNotPaddedBase64) {
    // "Zh==" and "Zm9=" have the right length and alphabet, but their last character sets bits
    // that belong to no byte; "Zm-_" uses the URL-safe alphabet.
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "A$==", "Zm9v\n", " Zm9v",
                            "Zm9v Zg==", "Zh==", "Zm9=", "Zm-_"}) {
        EXPECT_FALSE(Base64::Decode(bad)) << '"' << bad << '"';
    }
}

TEST_F(FloatArrayRecordTest, TheExamplePositionRoundTripsExactly) {
    const float v[] = {1, 2, 3};
    EXPECT_EQ(FloatArrayRecord::Encode(v), "AAAAgD8AAABAAABAQA==");
    EXPECT_EQ(FloatArrayRecord::Decode("k", "AAAAgD8AAABAAABAQA=="), (std::vector<float>{1, 2, 3}));

    ASSERT_TRUE(FloatArrayRecord::SetVec3("VAN_pos", {1, 2, 3}));
    EXPECT_EQ(PrefStore::GetString("VAN_pos"), "AAAAgD8AAABAAABAQA==");  // stored as text
    // The default differs from the stored value, so falling back to it would fail the test.
    EXPECT_EQ(FloatArrayRecord::GetVec3("VAN_pos", {9, 9, 9}), (Vec3{1, 2, 3}));
}

TEST_F(FloatArrayRecordTest, PositionsAndRotationsKeepEveryBit) {
    // A negative zero, a subnormal and a value that decimal text could round: a detour through
    // printed numbers might change them.
    const Vec3 p{-0.0f, 1e-42f, -123456.789f};
    const Quat q{0.1f, -0.2f, std::numeric_limits<float>::infinity(), 0.70710677f};
    ASSERT_TRUE(FloatArrayRecord::SetVec3("obj_pos", p));
    ASSERT_TRUE(FloatArrayRecord::SetQuat("obj_rot", q));
    // A position is 1 + 3 * 4 = 13 bytes, five groups of three and so 20 characters; a rotation is
    // 17 bytes, six groups and 24 characters.
    EXPECT_EQ(PrefStore::GetString("obj_pos").size(), 20u);
    EXPECT_EQ(PrefStore::GetString("obj_rot").size(), 24u);

    Vec3 p2 = FloatArrayRecord::GetVec3("obj_pos", {});
    Quat q2 = FloatArrayRecord::GetQuat("obj_rot", {});
    EXPECT_TRUE(SameBits(p2.x, p.x) && SameBits(p2.y, p.y) && SameBits(p2.z, p.z));
    EXPECT_TRUE(SameBits(q2.x, q.x) && SameBits(q2.y, q.y) && SameBits(q2.z, q.z) && SameBits(q2.w, q.w));
}

struct ReadCase {
    const char* name;
    std::string text;  // the stored text
    std::string log;   // the one error expected, or empty for none
    Vec3 position;
    Quat rotation;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class DamagedRecordTest : public FloatArrayRecordTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(DamagedRecordTest, ReadsAsTheRulesSayWithoutTheDefault) {
    const ReadCase& rc = GetParam();
    const Vec3 defPos{7, 8, 9};
    const Quat defRot{0.5f, 0.5f, 0.5f, 0.5f};
    PrefStore::SetString("car_pos", rc.text);
    PrefStore::SetString("car_rot", rc.text);
    TraceCapture trace;

    EXPECT_EQ(FloatArrayRecord::GetVec3("car_pos", defPos), rc.position);
    EXPECT_EQ(FloatArrayRecord::GetQuat("car_rot", defRot), rc.rotation);

    std::vector<std::string> expected;
    if (!rc.log.empty()) {
        // The keys stand in the order of the two reads above, because the logged texts are
        // compared as an ordered list.
        for (const char* key : {"car_pos", "car_rot"}) {
            std::string log = rc.log;
            // A nonempty log text must contain KEY, or replace throws std::out_of_range.
            log.replace(log.find("KEY"), 3, key);
            expected.push_back(log);
        }
    }
    EXPECT_EQ(trace.LogTexts(), expected);
    for (const auto& l : trace.Of("log")) EXPECT_EQ(l["level"], "error");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DamagedRecordTest,
    ::testing::Values(
        ReadCase{"LengthNotOnePlusFourN", Record(0, {1, 2, 3}, 2), "Corrupt preference file for KEY", {}, {}},
        ReadCase{"WrongTypeByte", Record(1, {1, 2, 3, 4}), "KEY is not a Float array", {}, {}},
        ReadCase{"NotBase64", "AAAAgD8AAABAAABAQA=", "Corrupt preference file for KEY", {}, {}},
        ReadCase{"Garbage", "#not base64#", "Corrupt preference file for KEY", {}, {}},
        ReadCase{"EmptyText", "", "Corrupt preference file for KEY", {}, {}},
        ReadCase{"TypeByteOnly", Record(0, {}), "", {}, {}},
        ReadCase{"TwoFloats", Record(0, {1, 2}), "", {}, {}},
        // Three floats: a position, but too few for a rotation, which is the identity without a report.
        ReadCase{"ThreeFloats", Record(0, {1, 2, 3}), "", {1, 2, 3}, {}},
        ReadCase{"FiveFloats", Record(0, {1, 2, 3, 4, 5}), "", {1, 2, 3}, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FloatArrayRecordTest, AnAbsentKeyGivesTheDefaultAndAKeyOfAnotherTypeIsCorrupt) {
    TraceCapture trace;
    EXPECT_EQ(FloatArrayRecord::GetVec3("none_pos", {7, 8, 9}), (Vec3{7, 8, 9}));
    EXPECT_EQ(FloatArrayRecord::GetQuat("none_rot", {0, 1, 0, 0}), (Quat{0, 1, 0, 0}));
    EXPECT_FALSE(FloatArrayRecord::GetFloatArray("none_pos"));
    EXPECT_TRUE(trace.LogTexts().empty());

    // A key that exists with another type counts as damage, not absence: the read gives the zero
    // vector instead of the default {7, 8, 9}.
    PrefStore::SetInt("num_pos", 5);
    EXPECT_EQ(FloatArrayRecord::GetVec3("num_pos", {7, 8, 9}), (Vec3{}));
    EXPECT_EQ(trace.LogTexts(), std::vector<std::string>{"Corrupt preference file for num_pos"});
}
