/*
 * Registers itself as the trace listener on construction, gathers the lines passed to it as JSON,
 * and lets a test filter them by kind. Destruction clears the listener, whose context is this
 * object's address.
 */
#pragma once
// Collects the --trace lines emitted while it lives.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/trace/Trace.h"

class TraceCapture {
public:
    TraceCapture() { hp::trace::SetListener(&TraceCapture::OnLine, this); }
    ~TraceCapture() { hp::trace::SetListener(nullptr, nullptr); }
    // The destructor of a copy would clear the listener while the original still expected lines.
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<nlohmann::json> Of(std::string_view kind) const {
        std::vector<nlohmann::json> out;
        // A line without a kind is treated as having an empty one.
        for (const auto& l : lines)
            if (l.value("kind", "") == kind) out.push_back(l);
        return out;
    }
    // The texts of the `log` lines, in order.
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> out;
        for (const auto& l : Of("log")) out.push_back(l.value("text", ""));
        return out;
    }
    void Clear() { lines.clear(); }

    std::vector<nlohmann::json> lines;

private:
    static void OnLine(const nlohmann::json& line, void* ctx) {
        static_cast<TraceCapture*>(ctx)->lines.push_back(line);
    }
};
