#include "host/scene/CheckedJson.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Reads plain, well-formed JSON straight into the library's values in one pass: the same values of
// the same types as the library's own reader gives. It gives up (false) on anything it is not sure
// of (escapes by code point, bytes past ASCII, numbers past 64 bits or a double's range, nesting past
// the limit, any fault at all), and the text is then read by the scan and the library, which say
// what is wrong where. Content files are plain: nearly all of them are read here alone.
class PlainReader {
public:
    PlainReader(std::string_view text, int maxDepth)
        : _p(text.data()), _end(text.data() + text.size()), _maxDepth(maxDepth) {}

    bool Read(nlohmann::json& out) {
        SkipSpace();
        if (!Value(out, 0)) return false;
        SkipSpace();
        return _p == _end;
    }

private:
    using json = nlohmann::json;

    void SkipSpace() {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
    }
    bool Literal(std::string_view word) {
        if (static_cast<size_t>(_end - _p) < word.size() || std::string_view(_p, word.size()) != word)
            return false;
        _p += word.size();
        return true;
    }

    bool Value(json& out, int depth) {
        if (_p == _end) return false;
        switch (*_p) {
            case '{':
                return Object(out, depth + 1);
            case '[':
                return Array(out, depth + 1);
            case '"': {
                std::string text;
                if (!String(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't':
                out = true;
                return Literal("true");
            case 'f':
                out = false;
                return Literal("false");
            case 'n':
                out = nullptr;
                return Literal("null");
            default:
                return Number(out);
        }
    }

    bool Object(json& out, int depth) {
        if (depth > _maxDepth) return false;
        ++_p;
        out = json::object();
        auto& members = *out.get_ptr<json::object_t*>();
        SkipSpace();
        if (_p != _end && *_p == '}') {
            ++_p;
            return true;
        }
        std::string key;
        for (;;) {
            if (_p == _end || *_p != '"' || !String(key)) return false;
            SkipSpace();
            if (_p == _end || *_p != ':') return false;
            ++_p;
            SkipSpace();
            // A later member of the same name replaces the earlier, as the library does.
            if (!Value(members[key], depth)) return false;
            SkipSpace();
            if (_p == _end) return false;
            if (*_p == '}') {
                ++_p;
                return true;
            }
            if (*_p != ',') return false;
            ++_p;
            SkipSpace();
        }
    }

    bool Array(json& out, int depth) {
        if (depth > _maxDepth) return false;
        ++_p;
        out = json::array();
        auto& items = *out.get_ptr<json::array_t*>();
        SkipSpace();
        if (_p != _end && *_p == ']') {
            ++_p;
            return true;
        }
        for (;;) {
            if (!Value(items.emplace_back(), depth)) return false;
            SkipSpace();
            if (_p == _end) return false;
            if (*_p == ']') {
                ++_p;
                return true;
            }
            if (*_p != ',') return false;
            ++_p;
            SkipSpace();
        }
    }

    bool String(std::string& out) {
        ++_p;  // the opening quote
        out.clear();
        for (;;) {
            const char* run = _p;
            while (_p != _end && *_p != '"' && *_p != '\\' && static_cast<unsigned char>(*_p) >= 0x20 &&
                   static_cast<unsigned char>(*_p) < 0x80)
                ++_p;
            out.append(run, static_cast<size_t>(_p - run));
            if (_p == _end) return false;
            if (*_p == '"') {
                ++_p;
                return true;
            }
            if (*_p != '\\' || _end - _p < 2) return false;  // a control byte, or past ASCII
            char e;
            switch (_p[1]) {
                case '"':
                    e = '"';
                    break;
                case '\\':
                    e = '\\';
                    break;
                case '/':
                    e = '/';
                    break;
                case 'b':
                    e = '\b';
                    break;
                case 'f':
                    e = '\f';
                    break;
                case 'n':
                    e = '\n';
                    break;
                case 'r':
                    e = '\r';
                    break;
                case 't':
                    e = '\t';
                    break;
                default:
                    return false;  // \u and faults
            }
            out += e;
            _p += 2;
        }
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // A decimal of at most 15 digits with a power of ten up to 22 either way is one exact number
    // times or over another exact one, and a single rounded operation gives the nearest double:
    // what strtod gives, without its general path. Anything else is left to strtod.
    bool Decimal(const char* intStart, const char* intEnd, const char* fracStart, const char* fracEnd,
                 const char* expStart, bool expNegative, bool negative, json& out) const {
        static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if ((intEnd - intStart) + (fracEnd - fracStart) > 15) return false;
        uint64_t m = 0;
        for (const char* d = intStart; d != intEnd; ++d) m = m * 10 + static_cast<uint64_t>(*d - '0');
        for (const char* d = fracStart; d != fracEnd; ++d) m = m * 10 + static_cast<uint64_t>(*d - '0');
        int e = 0;
        if (expStart != _p) {
            if (_p - expStart > 4) return false;
            for (const char* d = expStart; d != _p; ++d) e = e * 10 + (*d - '0');
            if (expNegative) e = -e;
        }
        e -= static_cast<int>(fracEnd - fracStart);
        if (e < -22 || e > 22) return false;
        double v = static_cast<double>(m);
        v = e >= 0 ? v * kTens[e] : v / kTens[-e];
        out = negative ? -v : v;
        return true;
    }

    // The grammar of a number, then its value as the library makes it: a whole number without
    // sign unsigned, with a sign a signed integer, anything with a fraction or exponent a double.
    bool Number(json& out) {
        const char* start = _p;
        const bool negative = *_p == '-';
        if (negative) ++_p;
        if (_p == _end || !Digit(*_p)) return false;
        if (*_p == '0') {
            ++_p;
        } else {
            while (_p != _end && Digit(*_p)) ++_p;
        }
        const char* intEnd = _p;
        bool whole = true;
        const char* fracStart = _p;
        const char* fracEnd = _p;
        if (_p != _end && *_p == '.') {
            whole = false;
            fracStart = ++_p;
            if (_p == _end || !Digit(*_p)) return false;
            while (_p != _end && Digit(*_p)) ++_p;
            fracEnd = _p;
        }
        const char* expStart = _p;
        bool expNegative = false;
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            whole = false;
            ++_p;
            if (_p != _end && (*_p == '+' || *_p == '-')) expNegative = *_p++ == '-';
            expStart = _p;
            if (_p == _end || !Digit(*_p)) return false;
            while (_p != _end && Digit(*_p)) ++_p;
        }
        if (whole) {
            uint64_t v = 0;
            for (const char* d = negative ? start + 1 : start; d != intEnd; ++d) {
                const auto digit = static_cast<uint64_t>(*d - '0');
                if (v > (UINT64_MAX - digit) / 10) return false;  // the library makes it a double
                v = v * 10 + digit;
            }
            if (!negative) {
                out = v;
                return true;
            }
            if (v > static_cast<uint64_t>(INT64_MAX) + 1) return false;
            out = v == 0 ? int64_t{0} : -static_cast<int64_t>(v - 1) - 1;
            return true;
        }
        if (Decimal(negative ? start + 1 : start, intEnd, fracStart, fracEnd, expStart, expNegative, negative,
                    out))
            return true;
        // strtod stops where the number does: what follows it here is never part of one.
        char buf[64];
        const auto n = static_cast<size_t>(_p - start);
        if (n >= sizeof buf) return false;
        std::memcpy(buf, start, n);
        buf[n] = '\0';
        const double d = std::strtod(buf, nullptr);
        if (std::isinf(d)) return false;
        out = d;
        return true;
    }

    const char* _p;
    const char* _end;
    int _maxDepth;
};

}  // namespace

bool CheckedJson::Parse(std::string_view text, nlohmann::json& out, Fault& fault, int maxDepth) {
    if (nlohmann::json plain; PlainReader(text, maxDepth).Read(plain)) {
        out = std::move(plain);
        return true;
    }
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
