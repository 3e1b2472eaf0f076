/*
 * Records analytics events as JSON lines in an append-only file and as trace lines. The
 * constructor opens the descriptor, Record formats and writes one event at a time, and the
 * destructor closes the descriptor. A descriptor of -1 stands for no file, in which case Record
 * goes straight to the trace; a failed write is logged and the event is traced all the same.
 */
#include "host/analytics/JsonlAnalytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "host/trace/Trace.h"
#include "platform/Device.h"
#include "platform/Routine.h"
#include "platform/Time.h"

namespace hp {
namespace {

std::string UtcNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // The part below a second, padded to three digits further down: 7 ms prints as ".007Z".
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms));
    return buf;
}

// write may take fewer bytes than asked, so `done` marks where the next call continues; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

JsonlAnalytics::JsonlAnalytics(std::filesystem::path file) : _file(std::move(file)) {
    if (_file.empty()) return;
    // O_APPEND keeps each line whole even if two runs share the data folder.
    _fd = ::open(_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (_fd < 0)
        Debug::LogError("Analytics file " + _file.string() + " could not be opened: " + std::strerror(errno));
}

JsonlAnalytics::~JsonlAnalytics() {
    if (_fd >= 0) ::close(_fd);
}

void JsonlAnalytics::Record(std::string_view name) {
    if (_fd >= 0) {
        nlohmann::json line = {{"event", name},
                               {"frame", detail::CurrentFrame()},
                               {"time", Time::TimeSinceStart()},
                               {"utc", UtcNow()}};
        // The replace handler swaps invalid UTF-8 in a name for a substitute character, where the
        // default would throw. Indent -1 keeps the object on one line.
        std::string s = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // Added before writing so the line and its end go out in the same call.
        s.push_back('\n');
        if (!WriteAll(_fd, s))
            Debug::LogError("Analytics event \"" + std::string(name) + "\" could not be written to " +
                            _file.string() + ": " + std::strerror(errno));
    }
    trace::Line("analytics").Add("event", name);
}

}  // namespace hp
