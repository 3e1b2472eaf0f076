#pragma once
// The --trace stream: one JSON object a line with `frame`, `time` (scaled, since start) and `kind`.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace hp::trace {

// "-" writes to stdout; an empty path turns the trace off. False when the file cannot be opened.
bool Open(const std::string& path);
// False when any line could not be written (a full disk, a closed pipe) since Open.
bool Close();
// Whether a write has failed, and why (the system's words).
bool Failed();
std::string FailureText();
bool Enabled();

// One line of the stream, written when it goes out of scope:
//     trace::Line("hit").Add("shooter", path).Add("damage", damage);
// Fields are formatted straight into a buffer the stream reuses, and the line comes out with its
// keys in order, as a JSON object is written. While the trace is off nothing is formatted (the
// arguments are still evaluated: test Enabled() first when making one costs something).
class Line {
public:
    explicit Line(std::string_view kind);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Line& Add(std::string_view key, std::string_view text);
    Line& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    Line& Add(std::string_view key, const std::string& text) { return Add(key, std::string_view(text)); }
    Line& Add(std::string_view key, bool value);
    // Numbers with a fraction are written as JSON writes a double (a float is widened first).
    Line& Add(std::string_view key, double value);
    Line& Add(std::string_view key, float value) { return Add(key, static_cast<double>(value)); }
    template <std::integral I>
    requires(!std::same_as<I, bool>) Line& Add(std::string_view key, I value) {
        if constexpr (std::is_signed_v<I>)
            return AddSigned(key, static_cast<int64_t>(value));
        else
            return AddUnsigned(key, static_cast<uint64_t>(value));
    }
    Line& Add(std::string_view key, std::nullptr_t);
    // [x, y, z], each written as a double.
    Line& AddPoint(std::string_view key, double x, double y, double z);

private:
    Line& AddSigned(std::string_view key, int64_t value);
    Line& AddUnsigned(std::string_view key, uint64_t value);
    bool _on;
    size_t _textStart = 0;
    size_t _fieldStart = 0;
};

// A line with no fields of its own.
inline void Emit(std::string_view kind) { Line line(kind); }

// Tests can watch the stream without a file: each line, read back.
using Listener = void (*)(const nlohmann::json& line, void* ctx);
void SetListener(Listener l, void* ctx);

}  // namespace hp::trace
