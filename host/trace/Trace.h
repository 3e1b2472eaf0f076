#pragma once
// The --trace stream: one JSON object a line with `frame`, `time` (scaled, since start) and `kind`.

#include <nlohmann/json.hpp>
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
// Adds frame, time and kind to the fields and writes the line (flushed, so a killed run keeps it).
void Emit(std::string_view kind, nlohmann::json fields = nlohmann::json::object());

// Tests can watch the stream without a file.
using Listener = void (*)(const nlohmann::json& line, void* ctx);
void SetListener(Listener l, void* ctx);

}  // namespace hp::trace
