#pragma once
// Runs the harbor-patrol executable as a player or a script would, and reads its JSON-lines output.

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace hp::e2e {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Words of a command line as a shell would split them, quotes included, but nothing expanded:
// the tests' file names are passed as they are.
inline std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

// Runs the executable with `args` (split into words, no shell in between); `wrapper` goes
// before it (xvfb-run for a window without a display). Output and errors are read as they
// come, so a chatty run cannot fill a pipe and stall.
inline RunResult Exec(const std::string& args, const std::string& wrapper = "") {
    namespace fs = std::filesystem;
    // Runs never touch the contributor's own data or cache folders.
    static std::atomic<int> runs{0};
    fs::path data = fs::temp_directory_path() /
                    ("hp_e2e_xdg_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
    std::vector<std::string> argv = SplitWords(wrapper);
    argv.push_back(HP_EXECUTABLE);
    for (auto& w : SplitWords(args)) argv.push_back(std::move(w));
    std::vector<char*> argp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view kv(*e);
        if (!kv.starts_with("XDG_DATA_HOME=") && !kv.starts_with("XDG_CACHE_HOME=")) env.emplace_back(kv);
    }
    env.push_back("XDG_DATA_HOME=" + data.string());
    env.push_back("XDG_CACHE_HOME=" + data.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {-1, "", "pipe failed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    RunResult r{-1, "", ""};
    if (spawned != 0) r.err = "cannot start " + argv[0];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int openPipes = spawned == 0 ? 2 : 0;
    char buf[4096];
    while (openPipes > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int st = 0;
    if (spawned == 0 && ::waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    fs::remove_all(data);
    return r;
}

// The program a shell would run for `name`: the first executable file of that name in a folder
// of PATH, or empty when there is none.
inline std::filesystem::path FindOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        // An empty entry is the working folder, as for a shell.
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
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
