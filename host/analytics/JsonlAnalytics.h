#pragma once
// The analytics sink: one JSON object a line in <data folder>/analytics.jsonl, appended as each
// event is recorded so a killed run keeps what it reported.

#include <filesystem>
#include <string_view>

namespace hp {

class JsonlAnalytics {
public:
    // An empty path records to the trace only.
    explicit JsonlAnalytics(std::filesystem::path file);
    ~JsonlAnalytics();
    JsonlAnalytics(const JsonlAnalytics&) = delete;
    JsonlAnalytics& operator=(const JsonlAnalytics&) = delete;

    // False when the file could not be opened (events then reach the trace only).
    bool FileOpen() const { return _fd >= 0; }
    const std::filesystem::path& File() const { return _file; }
    void Record(std::string_view name);

private:
    std::filesystem::path _file;
    int _fd = -1;
};

// Starts the service the scripts' Analytics::RecordEvent reaches. Until then their calls are ignored.
// False (with a log line) when analytics.jsonl cannot be opened; the events are still traced.
bool InitAnalytics(const std::filesystem::path& dataDir);
// For tests and tools: a started service that writes no file.
void InitAnalyticsWithoutFile();
void ShutdownAnalytics();
bool AnalyticsInitialised();

}  // namespace hp
