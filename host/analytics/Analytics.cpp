// The static Analytics API the scripts call, forwarded to the started sink.

#include "platform/Analytics.h"

#include <memory>

#include "host/analytics/JsonlAnalytics.h"
#include "platform/Device.h"

namespace hp {
namespace {
// Null before a start and after ShutdownAnalytics; this pointer is the whole record of whether
// analytics is running.
std::unique_ptr<JsonlAnalytics>& Service() {
    static std::unique_ptr<JsonlAnalytics> service;
    return service;
}
}  // namespace

bool InitAnalytics(const std::filesystem::path& dataDir) {
    // The sink is installed even when its file does not open, so events still reach the trace.
    // Starting again replaces the old sink, whose destructor closes its file.
    Service() = std::make_unique<JsonlAnalytics>(dataDir / "analytics.jsonl");
    return Service()->FileOpen();
}

void InitAnalyticsWithoutFile() { Service() = std::make_unique<JsonlAnalytics>(std::filesystem::path{}); }

void ShutdownAnalytics() { Service().reset(); }

bool AnalyticsInitialised() { return Service() != nullptr; }

void Analytics::RecordEvent(std::string_view name) {
    auto& service = Service();
    // Tested before the name, so calls made without a service stay silent.
    if (!service) return;
    if (name.empty()) {
        Debug::LogWarning("Analytics event with an empty name refused");
        return;
    }
    service->Record(name);
}

}  // namespace hp
