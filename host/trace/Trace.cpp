#include "host/trace/Trace.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/Routine.h"
#include "platform/Time.h"

namespace hp::trace {
namespace {
FILE* g_out = nullptr;
bool g_ownsFile = false;
Listener g_listener = nullptr;
void* g_listenerCtx = nullptr;
bool g_failed = false;
std::string g_failure;

// The lines being made: their keys and formatted values in one text, each field a span of it. A
// line made while another is (a field whose value writes a line of its own) works above it.
struct Field {
    size_t keyAt, keyLen, valueAt, valueLen;
};
std::string g_text;
std::vector<Field> g_fields;
std::string g_line;  // the line being written

void NoteFailure() {
    if (g_failed) return;
    g_failed = true;
    g_failure = std::strerror(errno ? errno : EIO);
}

// As nlohmann::json writes a string (no ASCII escapes for other characters, bad UTF-8 replaced).
// Plain ASCII is written here; anything else goes through the library itself, so that bytes
// outside ASCII come out exactly as it has them (rare: the game's texts are ASCII).
void AppendString(std::string& out, std::string_view s) {
    for (unsigned char ch : s) {
        if (ch >= 0x80) {
            out +=
                nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
    }
    out.push_back('"');
    for (unsigned char ch : s) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (ch < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", ch);
                    out += u;
                } else {
                    out.push_back(static_cast<char>(ch));
                }
        }
    }
    out.push_back('"');
}

// The shortest text that reads back as the same double, as nlohmann::json writes it ("1.0",
// "1e-06"); not a number and the infinities are null.
void AppendDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, end);
}

template <class I>
void AppendInteger(std::string& out, I n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void BeginField(std::string_view key) {
    g_fields.push_back({g_text.size(), key.size(), 0, 0});
    g_text.append(key);
    g_fields.back().valueAt = g_text.size();
}

void EndField() { g_fields.back().valueLen = g_text.size() - g_fields.back().valueAt; }

std::string_view KeyOf(const Field& f) { return std::string_view(g_text).substr(f.keyAt, f.keyLen); }

void Write(size_t firstField) {
    // Keys in order, a later field replacing an earlier one of the same key (an insertion sort:
    // a line has a handful of fields, and this one allocates nothing).
    for (size_t i = firstField + 1; i < g_fields.size(); ++i) {
        const Field f = g_fields[i];
        size_t j = i;
        while (j > firstField && KeyOf(f) < KeyOf(g_fields[j - 1])) {
            g_fields[j] = g_fields[j - 1];
            --j;
        }
        g_fields[j] = f;
    }
    g_line.clear();
    g_line.push_back('{');
    bool first = true;
    for (size_t i = firstField; i < g_fields.size(); ++i) {
        if (i + 1 < g_fields.size() && KeyOf(g_fields[i + 1]) == KeyOf(g_fields[i])) continue;
        if (!first) g_line.push_back(',');
        first = false;
        AppendString(g_line, KeyOf(g_fields[i]));
        g_line.push_back(':');
        g_line.append(g_text, g_fields[i].valueAt, g_fields[i].valueLen);
    }
    g_line.push_back('}');
    if (g_listener) g_listener(nlohmann::json::parse(g_line), g_listenerCtx);
    if (g_out) {
        g_line.push_back('\n');
        errno = 0;
        if (std::fwrite(g_line.data(), 1, g_line.size(), g_out) != g_line.size() || std::fflush(g_out) != 0)
            NoteFailure();
    }
}
}  // namespace

bool Open(const std::string& path) {
    Close();
    g_failed = false;
    g_failure.clear();
    if (path.empty()) return true;
    if (path == "-") {
        g_out = stdout;
        g_ownsFile = false;
        return true;
    }
    g_out = std::fopen(path.c_str(), "w");
    g_ownsFile = g_out != nullptr;
    return g_out != nullptr;
}

bool Close() {
    errno = 0;
    if (g_out && g_ownsFile) {
        if (std::fclose(g_out) != 0) NoteFailure();
    } else if (g_out) {
        if (std::fflush(g_out) != 0) NoteFailure();
    }
    g_out = nullptr;
    g_ownsFile = false;
    return !g_failed;
}

bool Failed() { return g_failed; }
std::string FailureText() { return g_failure; }

bool Enabled() { return g_out != nullptr || g_listener != nullptr; }

Line::Line(std::string_view kind) : _on(Enabled()) {
    if (!_on) return;
    _textStart = g_text.size();
    _fieldStart = g_fields.size();
    AddUnsigned("frame", hp::detail::CurrentFrame());
    Add("time", hp::Time::TimeSinceStart());
    Add("kind", kind);
}

Line::~Line() {
    if (!_on) return;
    Write(_fieldStart);
    g_fields.resize(_fieldStart);
    g_text.resize(_textStart);
}

Line& Line::Add(std::string_view key, std::string_view text) {
    if (!_on) return *this;
    BeginField(key);
    AppendString(g_text, text);
    EndField();
    return *this;
}

Line& Line::Add(std::string_view key, bool value) {
    if (!_on) return *this;
    BeginField(key);
    g_text += value ? "true" : "false";
    EndField();
    return *this;
}

Line& Line::Add(std::string_view key, double value) {
    if (!_on) return *this;
    BeginField(key);
    AppendDouble(g_text, value);
    EndField();
    return *this;
}

Line& Line::Add(std::string_view key, std::nullptr_t) {
    if (!_on) return *this;
    BeginField(key);
    g_text += "null";
    EndField();
    return *this;
}

Line& Line::AddPoint(std::string_view key, double x, double y, double z) {
    if (!_on) return *this;
    BeginField(key);
    g_text.push_back('[');
    AppendDouble(g_text, x);
    g_text.push_back(',');
    AppendDouble(g_text, y);
    g_text.push_back(',');
    AppendDouble(g_text, z);
    g_text.push_back(']');
    EndField();
    return *this;
}

Line& Line::AddSigned(std::string_view key, int64_t value) {
    if (!_on) return *this;
    BeginField(key);
    AppendInteger(g_text, value);
    EndField();
    return *this;
}

Line& Line::AddUnsigned(std::string_view key, uint64_t value) {
    if (!_on) return *this;
    BeginField(key);
    AppendInteger(g_text, value);
    EndField();
    return *this;
}

void SetListener(Listener l, void* ctx) {
    g_listener = l;
    g_listenerCtx = ctx;
}

}  // namespace hp::trace
