#include "host/trace/Trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

void NoteFailure() {
    if (g_failed) return;
    g_failed = true;
    g_failure = std::strerror(errno ? errno : EIO);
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

void Emit(std::string_view kind, nlohmann::json fields) {
    if (!Enabled()) return;
    nlohmann::json line = nlohmann::json::object();
    line["frame"] = hp::detail::CurrentFrame();
    line["time"] = hp::Time::TimeSinceStart();
    line["kind"] = kind;
    for (auto& [k, v] : fields.items()) line[k] = v;
    if (g_listener) g_listener(line, g_listenerCtx);
    if (g_out) {
        std::string s = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        s.push_back('\n');
        errno = 0;
        if (std::fwrite(s.data(), 1, s.size(), g_out) != s.size() || std::fflush(g_out) != 0) NoteFailure();
    }
}

void SetListener(Listener l, void* ctx) {
    g_listener = l;
    g_listenerCtx = ctx;
}

}  // namespace hp::trace
