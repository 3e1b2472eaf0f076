#pragma once
// Device services: the debug log, quitting, opening web addresses, Base64.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hp {

struct Debug {
    // Written to stderr and to the trace as a `log` event.
    static void Log(std::string_view text);
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);
};

struct Device {
    // Asks the application to quit at the end of the frame.
    static void Quit();
    static bool QuitRequested();
    // Opens an http or https address in the browser (started without a shell); anything else is
    // refused with a log line. Returns whether it was opened.
    static bool OpenUrl(std::string_view url);
    // Percent-encodes a query value (RFC 3986 unreserved characters stay).
    static std::string UrlEncode(std::string_view value);
};

struct Base64 {
    // Standard alphabet with "=" padding, no line breaks (RFC 4648).
    static std::string Encode(const std::vector<uint8_t>& bytes);
    // None when the text is not valid padded Base64.
    static std::optional<std::vector<uint8_t>> Decode(std::string_view text);
};

}  // namespace hp
