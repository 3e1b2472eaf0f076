/*
 * Works out the per-user folders for saved data and for rebuildable files. DataDir creates its
 * folder and checks it, reporting failure through `error`; CacheDir only names a path and leaves
 * the disk alone. Both turn to HomeDir when their XDG variable is unset, empty or relative.
 */
#include "host/device/DataDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace hp {
namespace {
constexpr const char* kAppFolder = "harbor-patrol";

// An empty HOME counts as unset, and the password database is asked next. An empty result tells
// the callers that no home is known.
std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}
}  // namespace

std::optional<std::filesystem::path> DataDir(std::string_view override, std::string* error) {
    namespace fs = std::filesystem;
    fs::path dir;
    if (!override.empty()) {
        dir = fs::path(override);
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
        dir = fs::path(xdg) / kAppFolder;
    } else {
        std::string home = HomeDir();
        if (home.empty()) {
            if (error) *error = "no data folder: neither XDG_DATA_HOME nor HOME is set";
            return std::nullopt;
        }
        dir = fs::path(home) / ".local" / "share" / kAppFolder;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The short circuit matters: is_directory writes to `ec` too, and would replace the reason
    // create_directories gave before it reaches the message.
    if (ec || !fs::is_directory(dir, ec)) {
        if (error)
            *error =
                "data folder " + dir.string() + " could not be created" + (ec ? ": " + ec.message() : "");
        return std::nullopt;
    }
    return dir;
}

std::optional<std::filesystem::path> CacheDir() {
    namespace fs = std::filesystem;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / kAppFolder;
    std::string home = HomeDir();
    if (home.empty()) return std::nullopt;
    return fs::path(home) / ".cache" / kAppFolder;
}

}  // namespace hp
