#include "host/scene/CheckedJson.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace hp {
namespace {

// A JSON pointer token: "~" and "/" are escaped as the standard says.
std::string Token(std::string_view key) {
    std::string t;
    for (char c : key) {
        if (c == '~')
            t += "~0";
        else if (c == '/')
            t += "~1";
        else
            t += c;
    }
    return t;
}

struct Level {
    bool array;
    size_t index = 0;
    std::string key;  // the member being read, in an object
};

std::string PathOf(const std::vector<Level>& stack, bool withLast = true) {
    std::string p;
    for (size_t i = 0; i < stack.size(); ++i) {
        if (!withLast && i + 1 == stack.size()) break;
        p += "/" + (stack[i].array ? std::to_string(stack[i].index) : Token(stack[i].key));
    }
    return p;
}

std::string LineColumn(std::string_view text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Walks the text once, before the library reads it, for what the library cannot report with a
// path: nesting that would exhaust the stack of every recursive reader after it, and numbers
// past the range of a double. Malformed text is left to the library's own message.
bool Scan(std::string_view s, int maxDepth, CheckedJson::Fault& fault) {
    std::vector<Level> stack;
    bool expectKey = false;  // in an object, the next string is a member name
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            // Only member names are kept (for the path of a fault), and only the name being read.
            const bool key = expectKey && !stack.empty();
            size_t j = i + 1;
            bool escaped = false;
            for (; j < s.size() && s[j] != '"'; ++j) {
                if (s[j] == '\\') {
                    escaped = true;
                    ++j;
                }
            }
            if (key) {
                std::string& k = stack.back().key;
                if (!escaped) {
                    k.assign(s.data() + i + 1, std::min(j, s.size()) - (i + 1));
                } else {
                    k.clear();
                    for (size_t m = i + 1; m < j && m < s.size(); ++m) {
                        if (s[m] == '\\')
                            ++m;
                        else
                            k += s[m];
                    }
                }
            }
            expectKey = false;
            i = j;
        } else if (c == '{' || c == '[') {
            if (static_cast<int>(stack.size()) >= maxDepth) {
                fault.path = PathOf(stack);
                fault.what = "nested deeper than " + std::to_string(maxDepth) +
                             " levels, expected a shallower structure";
                return false;
            }
            stack.push_back({c == '[', 0, {}});
            expectKey = c == '{';
        } else if (c == '}' || c == ']') {
            if (!stack.empty()) stack.pop_back();
            expectKey = false;
        } else if (c == ',') {
            if (!stack.empty()) {
                if (stack.back().array)
                    ++stack.back().index;
                else
                    expectKey = true;
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '-' ||
                                    s[j] == '+' || s[j] == '.' || s[j] == 'e' || s[j] == 'E'))
                ++j;
            // Only an exponent or some 300 digits can take a number past a double's range.
            const std::string_view num = s.substr(i, j - i);
            if (num.size() > 300 || num.find_first_of("eE") != std::string_view::npos) {
                const std::string text(num);
                errno = 0;
                const double d = std::strtod(text.c_str(), nullptr);
                if (errno == ERANGE && std::isinf(d)) {
                    fault.path = PathOf(stack);
                    fault.what =
                        "the number " + text + " is out of range, expected a number up to about 1e308";
                    return false;
                }
            }
            i = j - 1;
        }
    }
    return true;
}

}  // namespace

bool CheckedJson::Parse(std::string_view text, nlohmann::json& out, Fault& fault, int maxDepth) {
    if (!Scan(text, maxDepth, fault)) return false;
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        std::string what = e.what();
        // The library's own prefix and byte offset mean little to a person editing the file.
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        fault.path.clear();
        fault.what = "malformed JSON at " + LineColumn(text, e.byte) + ": " + what;
        return false;
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        fault.path.clear();
        fault.what = "malformed JSON: " + what;
        return false;
    }
    return true;
}

}  // namespace hp
