#pragma once
// Parsing of content files (scenes, prefabs, materials, input timelines) with the limits every
// loader relies on: nesting no deeper than kMaxDepth, every number within the range of a double,
// and any fault of the JSON library turned into one line with the JSON path or line and column.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace hp {

class CheckedJson {
public:
    // Objects and lists inside one another; scene trees, field values and timelines stay far below.
    static constexpr int kMaxDepth = 64;

    struct Fault {
        std::string path;  // JSON path of the fault ("" for the whole file)
        std::string what;  // what is wrong, as "expected ..." or "malformed JSON at line L, column C: ..."
    };

    // False with `fault` filled when the text is not JSON or breaks a limit.
    static bool Parse(std::string_view text, nlohmann::json& out, Fault& fault, int maxDepth = kMaxDepth);
};

}  // namespace hp
