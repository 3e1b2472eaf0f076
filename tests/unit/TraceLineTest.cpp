// The trace's lines are written field by field without a JSON tree, yet must come out byte for
// byte as nlohmann::json writes the same object: tools and the determinism check compare them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/trace/Trace.h"
#include "unit/TempDir.h"

namespace {

using nlohmann::json;

// One line described twice: write adds the fields through the trace's own writer, and fields holds
// the same values as JSON for the expected text.
struct Case {
    const char* what;
    std::function<void(hp::trace::Line&)> write;
    json fields;  // what the line holds besides frame, time and kind
};

// Compact output with UTF-8 left unescaped. The replace handler turns invalid bytes into U+FFFD,
// where the default handler would throw on the bad UTF-8 case.
std::string Dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Writes all lines to a real trace file first, then builds the expected texts in the same order
// and compares the two line by line. A line added to one half needs its counterpart at the same
// position in the other.
TEST(TraceLine, WritesWhatTheJsonLibraryWould) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"plain text", [](auto& l) { l.Add("text", "hello"); }, {{"text", "hello"}}},
        {"escapes", [](auto& l) { l.Add("t", "q\" b\\ \n\t\r\b\f/"); }, {{"t", "q\" b\\ \n\t\r\b\f/"}}},
        {"control bytes and DEL",
         [](auto& l) { l.Add("t", std::string("\x01\x1f\x7f", 3)); },
         {{"t", std::string("\x01\x1f\x7f", 3)}}},
        {"UTF-8",
         [](auto& l) { l.Add("t", "caf\xc3\xa9 \xe2\x82\xac"); },
         {{"t", "caf\xc3\xa9 \xe2\x82\xac"}}},
        {"bad UTF-8 replaced", [](auto& l) { l.Add("t", "a\xff b\xe2\x82"); }, {{"t", "a\xff b\xe2\x82"}}},
        {"empty text", [](auto& l) { l.Add("t", std::string()); }, {{"t", ""}}},
        {"doubles",
         [](auto& l) {
             // These values cover the forms a double can take in the output: the sign of negative
             // zero is kept, and large or small magnitudes switch to an exponent, so 1e21 is
             // written as 1e+21.
             l.Add("a", 0.1)
                 .Add("b", -0.0)
                 .Add("c", 1e-6)
                 .Add("d", 1e21)
                 .Add("e", 123456789.125)
                 .Add("f", 1.0 / 3);
         },
         {{"a", 0.1}, {"b", -0.0}, {"c", 1e-6}, {"d", 1e21}, {"e", 123456789.125}, {"f", 1.0 / 3}}},
        {"whole doubles keep a fraction",
         [](auto& l) { l.Add("a", 3.0).Add("b", 0.0); },
         {{"a", 3.0}, {"b", 0.0}}},
        {"floats are widened",
         [](auto& l) { l.Add("a", 0.1f).Add("b", -2.5e-7f); },
         {{"a", 0.1f}, {"b", -2.5e-7f}}},
        {"not a number and infinity are null",
         [&](auto& l) { l.Add("a", nan).Add("b", -inf); },
         {{"a", nan}, {"b", -inf}}},
        {"integers",
         [](auto& l) {
             // The two extremes need separate signed and unsigned handling: the largest uint64_t
             // would turn into -1 if it passed through int64_t.
             l.Add("a", std::numeric_limits<int64_t>::min())
                 .Add("b", std::numeric_limits<uint64_t>::max())
                 .Add("c", -1)
                 .Add("d", 0u)
                 .Add("e", int32_t{7});
         },
         {{"a", std::numeric_limits<int64_t>::min()},
          {"b", std::numeric_limits<uint64_t>::max()},
          {"c", -1},
          {"d", 0u},
          {"e", int32_t{7}}}},
        {"true, false and null",
         [](auto& l) { l.Add("a", true).Add("b", false).Add("c", nullptr); },
         {{"a", true}, {"b", false}, {"c", nullptr}}},
        {"points", [](auto& l) { l.AddPoint("p", 1.5f, -0.1f, 0.0f); }, {{"p", {1.5f, -0.1f, 0.0f}}}},
        {"keys in byte order",
         [](auto& l) { l.Add("b", 1).Add("aa", 2).Add("A", 3).Add("_", 4).Add("a", 5).Add("time2", 6); },
         {{"b", 1}, {"aa", 2}, {"A", 3}, {"_", 4}, {"a", 5}, {"time2", 6}}},
    };

    TempDir dir;
    const auto file = dir / "trace.jsonl";
    ASSERT_TRUE(hp::trace::Open(file.string()));
    for (const Case& c : cases) {
        // The line is finished when this object goes out of scope at the end of each pass, which
        // keeps the file in the order of the cases.
        hp::trace::Line line("case");
        c.write(line);
    }
    {
        // A later field of the same key wins, the line's own ones included.
        hp::trace::Line line("dup");
        // Expected result: {"a":"two","frame":0,"kind":"mine","time":0.0}, with each key present
        // once.
        line.Add("a", 1).Add("a", "two").Add("kind", "mine");
    }
    {
        // A line made while another is being made comes out whole, before it.
        hp::trace::Line outer("outer");
        outer.Add("a", 1);
        // This temporary dies at the end of the statement, so its line is complete while outer is
        // still open. Outer must keep its field a and still accept c afterwards.
        hp::trace::Line("inner").Add("b", 2);
        outer.Add("c", 3);
    }
    // A line with no fields of its own, so just frame, time and kind are expected.
    hp::trace::Emit("quit");
    // Closing comes before the file is read back, so that everything written is in it, and the
    // result shows whether the trace ended without an error.
    ASSERT_TRUE(hp::trace::Close());

    std::vector<std::string> want;
    // The fields every line carries. Time is the double 0.0 and not an integer, because it has to
    // print as 0.0.
    auto base = [](const char* kind) { return json{{"frame", uint64_t{0}}, {"time", 0.0}, {"kind", kind}}; };
    for (const Case& c : cases) {
        json j = base("case");
        // The JSON object sorts its keys, so the added fields mix with the base ones: the first
        // case becomes {"frame":0,"kind":"case","text":"hello","time":0.0}.
        for (auto& [k, v] : c.fields.items()) j[k] = v;
        want.push_back(Dumped(j));
    }
    json dup = base("dup");
    dup["a"] = "two";
    dup["kind"] = "mine";
    want.push_back(Dumped(dup));
    json inner = base("inner");
    inner["b"] = 2;
    want.push_back(Dumped(inner));
    json outer = base("outer");
    outer["a"] = 1;
    outer["c"] = 3;
    want.push_back(Dumped(outer));
    want.push_back(Dumped(base("quit")));

    std::istringstream in(TempDir::Read(file));
    size_t i = 0;
    for (std::string got; std::getline(in, got); ++i) {
        // Stops at a surplus line before want is indexed past its end.
        ASSERT_LT(i, want.size()) << "extra line " << got;
        // Lines after the table's cases, from dup on, have no description to print.
        EXPECT_EQ(got, want[i]) << (i < cases.size() ? cases[i].what : "");
    }
    // Catches a trace that ended early, which the loop alone would let pass.
    EXPECT_EQ(i, want.size());
}

TEST(TraceLine, OffWritesNothingAndListenersReadTheLine) {
    hp::trace::Line("nobody").Add("a", 1);  // no trace open: nothing happens
    std::vector<json> seen;
    // The lambda captures nothing so that it can be passed as a plain function pointer; the vector
    // reaches it through the context argument.
    hp::trace::SetListener(
        [](const json& l, void* ctx) { static_cast<std::vector<json>*>(ctx)->push_back(l); }, &seen);
    hp::trace::Line("seen").Add("text", "a\nb").AddPoint("p", 1, 2, 3);
    // Unregistered before seen is destroyed, and also needed for the Enabled check at the end,
    // which expects neither a listener nor an open trace.
    hp::trace::SetListener(nullptr, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["kind"], "seen");
    // The listener gets the real newline character, not the escaped form that a trace file holds.
    EXPECT_EQ(seen[0]["text"], "a\nb");
    EXPECT_EQ(seen[0]["p"], json({1.0, 2.0, 3.0}));
    EXPECT_FALSE(hp::trace::Enabled());
}

}  // namespace
