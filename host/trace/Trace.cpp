#include "host/trace/Trace.h"

#include <cstdio>

#include "platform/Routine.h"
#include "platform/Time.h"

namespace hp::trace {
namespace {
FILE* g_out = nullptr;
bool g_ownsFile = false;
Listener g_listener = nullptr;
void* g_listenerCtx = nullptr;
}  // namespace

bool Open(const std::string& path) {
    Close();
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

void Close() {
    if (g_out && g_ownsFile)
        std::fclose(g_out);
    else if (g_out)
        std::fflush(g_out);
    g_out = nullptr;
    g_ownsFile = false;
}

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
        std::fwrite(s.data(), 1, s.size(), g_out);
        std::fflush(g_out);
    }
}

void SetListener(Listener l, void* ctx) {
    g_listener = l;
    g_listenerCtx = ctx;
}

}  // namespace hp::trace
