// The debug log, quitting and web addresses: what the scripts reach through platform/Device.h.

#include "platform/Device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/device/Device.h"
#include "host/trace/Trace.h"

extern char** environ;

namespace hp {
namespace {
bool g_headless = true;
bool g_quitRequested = false;
unsigned long g_logLines = 0;

// Log text comes from scene content and stored keys: control characters are shown escaped so a
// line cannot rewrite the terminal or pose as another line.
void WriteStderr(const char* prefix, std::string_view text) {
    std::string line = prefix;
    line.reserve(line.size() + text.size() + 1);
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            line += esc;
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void EmitLog(const char* level, const char* prefix, std::string_view text) {
    ++g_logLines;
    WriteStderr(prefix, text);
    trace::Line("log").Add("level", level).Add("text", text);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Only an http or https address with a host, in printable ASCII without spaces, is handed on.
bool IsOpenableAddress(std::string_view url) {
    size_t rest;
    if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else
        return false;
    if (rest >= url.size()) return false;
    char first = url[rest];
    if (first == '/' || first == '?' || first == '#') return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// Starts xdg-open with the address as its one argument: no shell sees it. Its output goes to
// /dev/null so it cannot mix into a trace on stdout.
bool SpawnBrowser(const std::string& url, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Its own process group, so stopping the game with Ctrl-C leaves the browser alone.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = rc == ENOENT ? "xdg-open was not found" : std::strerror(rc);
        return false;
    }
    // Reap it whenever it ends, without holding up the frame.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

}  // namespace

unsigned long LogLinesWritten() { return g_logLines; }

void Debug::Log(std::string_view text) { EmitLog("info", "", text); }
void Debug::LogWarning(std::string_view text) { EmitLog("warning", "warning: ", text); }
void Debug::LogError(std::string_view text) { EmitLog("error", "error: ", text); }

void Device::Quit() {
    if (g_quitRequested) return;
    g_quitRequested = true;
    trace::Emit("quit");
}

bool Device::QuitRequested() { return g_quitRequested; }

bool Device::OpenUrl(std::string_view url) {
    if (!IsOpenableAddress(url)) {
        Debug::LogWarning("Refused to open \"" + std::string(url) +
                          "\": only http and https addresses are opened");
        return false;
    }
    std::string address(url);
    if (!g_headless) {
        std::string error;
        if (!SpawnBrowser(address, error)) {
            Debug::LogWarning("Could not open " + address + ": " + error);
            return false;
        }
    }
    trace::Line("url").Add("url", address);
    return true;
}

std::string Device::UrlEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void SetDeviceHeadless(bool headless) { g_headless = headless; }
bool DeviceHeadless() { return g_headless; }
void ResetQuitRequest() { g_quitRequested = false; }

}  // namespace hp
