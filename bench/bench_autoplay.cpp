// The whole mission as the player bot plays it: `harbor-patrol --headless --autoplay --seed 1`
// from the main menu to the completion panel (and the bot's quit a moment later), run as its own
// process, exactly as a player would start it. Reports the played seconds per wall second and
// the game process's peak memory (its ru_maxrss); also per second of its processor time.
//
// The target is measured on one core: run it as `taskset -c 3 build/default/bench_autoplay`
// (the game inherits the affinity; the `cpus` counter shows how many it had).
//   BM_AutoplayMission/cached  the navigation meshes are in the cache folder (any later start)
//   BM_AutoplayMission/first   an empty cache folder (the very first start builds them)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "hp-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

struct RunResult {
    bool ok = false;
    std::string why;
    double wallSeconds = 0;
    double playedSeconds = 0;  // frames of the run at the fixed headless step of 1/60 s
    double cpuSeconds = 0;     // the game process's user and system time
    long peakKb = 0;
};

std::vector<nlohmann::json> JsonLines(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
}

RunResult PlayMission(const fs::path& cacheDir) {
    RunResult r;
    Folder data;
    const std::string trace = (data.path / "trace.jsonl").string();
    std::vector<std::string> args = {HP_GAME_EXE, "--headless", "--autoplay", "--seed",           "1",
                                     "--frames",  "60000",      "--data-dir", data.path.string(), "--trace",
                                     trace};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("XDG_CACHE_HOME=", 0) != 0) env.emplace_back(*e);
    env.push_back("XDG_CACHE_HOME=" + cacheDir.string());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (data.path / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) {
        r.why = std::string("cannot start ") + HP_GAME_EXE;
        return r;
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKb = ru.ru_maxrss;
    r.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream err(data.path / "stderr.txt");
        std::string last, line;
        while (std::getline(err, line))
            if (!line.empty()) last = line;
        r.why = "the game failed: " + last;
        return r;
    }
    bool completed = false;
    for (const auto& l : JsonLines(data.path / "analytics.jsonl"))
        if (l.is_object() && l.value("event", "") == "game_completed_easy") completed = true;
    const auto lines = JsonLines(trace);
    if (!completed || lines.empty() || !lines.back().is_object()) {
        r.why = "the bot did not reach the completion panel";
        return r;
    }
    r.playedSeconds = lines.back().value("frame", 0.0) / 60.0;
    r.ok = true;
    return r;
}

void BM_AutoplayMission(benchmark::State& state, bool cached) {
    Folder cache;
    if (cached) {
        // A first start fills the cache folder, as it does for a player.
        RunResult warm = PlayMission(cache.path);
        if (!warm.ok) {
            state.SkipWithError(warm.why.c_str());
            return;
        }
    }
    double played = 0, wall = 0, cpu = 0;
    long peak = 0;
    for (auto _ : state) {
        if (!cached) {
            std::error_code ec;
            fs::remove_all(cache.path, ec);
            fs::create_directories(cache.path, ec);
        }
        RunResult r = PlayMission(cache.path);
        if (!r.ok) {
            state.SkipWithError(r.why.c_str());
            return;
        }
        state.SetIterationTime(r.wallSeconds);
        played += r.playedSeconds;
        wall += r.wallSeconds;
        cpu += r.cpuSeconds;
        peak = std::max(peak, r.peakKb);
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    state.counters["cpus"] = CPU_COUNT(&set);
    state.counters["played_s"] = played / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = wall > 0 ? played / wall : 0;
    // Played seconds per second of the game's own processor time: steadier than the wall clock
    // on a busy machine, where the one core is shared.
    state.counters["x_cpu_time"] = cpu > 0 ? played / cpu : 0;
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK_CAPTURE(BM_AutoplayMission, cached, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_AutoplayMission, first, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
