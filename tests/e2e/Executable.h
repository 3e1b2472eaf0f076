#pragma once
// Runs the harbor-patrol executable as a player or a script would, and reads its JSON-lines output.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace hp::e2e {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// `wrapper` goes before the executable (xvfb-run for a window without a display).
inline RunResult Exec(const std::string& args, const std::string& wrapper = "") {
    namespace fs = std::filesystem;
    fs::path errFile = fs::temp_directory_path() / ("hp_e2e_err_" + std::to_string(::getpid()));
    // Runs never touch the contributor's own data or cache folders.
    fs::path data = fs::temp_directory_path() / ("hp_e2e_xdg_" + std::to_string(::getpid()));
    std::string cmd = "XDG_DATA_HOME=" + data.string() + " XDG_CACHE_HOME=" + data.string() + " " + wrapper +
                      " " + std::string(HP_EXECUTABLE) + " " + args + " 2>" + errFile.string();
    RunResult r{};
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    fs::remove(errFile);
    fs::remove_all(data);
    return r;
}

// One JSON value per non-empty line.
inline std::vector<nlohmann::json> Lines(const std::string& out) {
    std::vector<nlohmann::json> v;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        if (!line.empty()) v.push_back(nlohmann::json::parse(line));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return v;
}

}  // namespace hp::e2e
