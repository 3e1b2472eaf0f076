// Content files are read by CheckedJson: whatever the text, it gives exactly what the JSON library's
// own reader gives (the same values of the same number types), or the fault of the scan before it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/scene/CheckedJson.h"

namespace hp {
namespace {

using json = nlohmann::json;

// Equal values of equal types all the way down (the library's == calls 1, 1u and 1.0 equal).
::testing::AssertionResult Same(const json& a, const json& b, const std::string& at = "") {
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << "at " << at << ": " << a.type_name() << " " << a.dump()
                                             << " against " << b.type_name() << " " << b.dump();
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << "at " << at << ": member count";
        for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt) {
            if (it.key() != jt.key())
                return ::testing::AssertionFailure() << "at " << at << ": key " << it.key();
            if (auto r = Same(it.value(), jt.value(), at + "/" + it.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << "at " << at << ": item count";
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = Same(a[i], b[i], at + "/" + std::to_string(i)); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return ::testing::AssertionFailure() << "at " << at << ": " << x << " against " << y;
        return ::testing::AssertionSuccess();
    }
    if (a != b)
        return ::testing::AssertionFailure() << "at " << at << ": " << a.dump() << " against " << b.dump();
    return ::testing::AssertionSuccess();
}

// CheckedJson against the library for one text: both read it the same, or both refuse it (a scan
// fault refuses what the library would take: nesting and numbers past the limits).
void Compare(const std::string& text, const std::string& label) {
    SCOPED_TRACE(label);
    json mine;
    CheckedJson::Fault fault;
    const bool ok = CheckedJson::Parse(text, mine, fault, 8);
    json theirs;
    bool theirsOk = true;
    try {
        theirs = json::parse(text);
    } catch (const json::exception&) { theirsOk = false; }
    if (ok) {
        ASSERT_TRUE(theirsOk) << "read what the library refuses: " << text;
        EXPECT_TRUE(Same(mine, theirs)) << text;
    } else {
        EXPECT_FALSE(fault.what.empty()) << text;
        if (theirsOk) {
            EXPECT_NE(fault.what.find("expected"), std::string::npos)
                << "refused what the library reads, without a limit's fault: " << fault.what << "\n"
                << text;
        }
    }
}

TEST(CheckedJsonTest, ReadsAsTheLibraryDoes) {
    const char* texts[] = {
        // values of every kind, and the number types the library gives them
        "0",
        "-0",
        "7",
        "-7",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.5",
        "-0.0",
        "1e3",
        "1E-3",
        "2.5e+10",
        "1e-400",
        "1e400",
        "0.1",
        "123456789012345678901234567890",
        "3.141592653589793238462643383279",
        "0.30000000000000004",
        "123456789012345.6",
        "1e22",
        "1e23",
        "4.35",
        "-7.25e-3",
        "0.000001",
        "8.5e-21",
        "99999999999999.9",
        "true",
        "false",
        "null",
        R"("text")",
        R"("")",
        // strings with escapes, control bytes, code points and bytes past ASCII
        R"("a\"b\\c\/d\be\ff\ng\rh\ti")",
        R"("\u0041\u00e9\ud83d\ude00")",
        "\"caf\xc3\xa9\"",
        "\"bad \xff\"",
        "\"tab\there\"",
        "\"line\nbreak\"",
        R"("\x")",
        R"("\u12")",
        "\"unterminated",
        // containers, whitespace, duplicates (the later wins)
        "[]",
        "{}",
        " [ 1 , 2 , [ ] , { } ] ",
        "\t\r\n{\"a\"\n:\t1}\n",
        R"({"a": 1, "a": 2})",
        R"({"b": {"c": [1, {"d": null}]}, "a": []})",
        R"([[[[[[[[1]]]]]]]])",
        R"([[[[[[[[[1]]]]]]]]])",
        // faults
        "",
        " ",
        "[",
        "]",
        "{",
        R"({"a"})",
        R"({"a": })",
        R"({"a": 1,})",
        "[1,]",
        "[1 2]",
        R"({a: 1})",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "0x10",
        "tru",
        "nul",
        "NaN",
        "Infinity",
        "[1]x",
        "1 2",
        "\xef\xbb\xbf{}",
        "{\"a\":1}}",
        "[\"a\" : 1]",
    };
    for (const char* t : texts) Compare(t, t);
    Compare(std::string("[1,\0 2]", 7), "an embedded zero byte");
    // Decimals of every length and power of ten, to the last bit.
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
        std::string t = rng() % 4 ? "" : "-";
        t += std::to_string(rng() % 100000);
        if (rng() % 3) {
            t += ".";
            for (int d = 0, n = 1 + static_cast<int>(rng() % 17); d < n; ++d)
                t += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 2) t += (rng() % 2 ? "e" : "E-") + std::to_string(rng() % 30);
        Compare("[" + t + "]", t);
    }
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every shipped content file and fuzz input as it stands, and damaged copies of a scene: one byte
// changed, dropped or doubled at random places.
TEST(CheckedJsonTest, ContentAndItsDamagedCopiesReadAsTheLibraryDoes) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const char* dir :
         {"content", "tests/fuzz/corpus/SceneLoader", "tests/fuzz/corpus/Timeline", "tests/data"})
        for (auto& e : fs::recursive_directory_iterator(fs::path(HP_CONTENT_DIR).parent_path() / dir))
            if (e.is_regular_file() && (e.path().extension() == ".json" || e.path().extension().empty()))
                files.push_back(e.path());
    ASSERT_GT(files.size(), 20u);
    for (auto& f : files) {
        const std::string text = ReadAll(f);
        json mine;
        CheckedJson::Fault fault;
        // Shipped files within the loaders' limits; fuzz inputs may break them.
        if (CheckedJson::Parse(text, mine, fault)) {
            json theirs;
            ASSERT_NO_THROW(theirs = json::parse(text)) << f;
            EXPECT_TRUE(Same(mine, theirs)) << f;
        }
    }
    const std::string scene = ReadAll(fs::path(HP_CONTENT_DIR).parent_path() / "content/scenes/harbour.json");
    ASSERT_FALSE(scene.empty());
    std::mt19937 rng(9);
    const std::string bytes = "{}[],:\"\\0123456789.eE+-tfnu \n\x01\x80";
    for (int i = 0; i < 1500; ++i) {
        std::string t = scene;
        const size_t at = rng() % t.size();
        switch (rng() % 3) {
            case 0:
                t[at] = bytes[rng() % bytes.size()];
                break;
            case 1:
                t.erase(at, 1);
                break;
            default:
                t.insert(at, 1, t[at]);
                break;
        }
        Compare(t, "damaged copy " + std::to_string(i) + " at byte " + std::to_string(at));
    }
}

}  // namespace
}  // namespace hp
