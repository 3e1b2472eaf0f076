// Every registered type placed alone on an object: it either runs or the scene is refused at load
// with one line naming what it lacks. A crash at the first frame is a wiring check left undeclared.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/scene/Runtime.h"
#include "host/scene/SceneLoader.h"
#include "platform/Registry.h"

namespace {

enum Outcome { kRan = 0, kRefused = 3, kOtherError = 4 };

// Runs in a child process so that a crash is reported, not suffered.
int PlaceAlone(const std::string& type, std::string& refusal) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(20);
        int code = kRan;
        std::string line;
        try {
            hp::EngineOptions o;
            o.contentDir = HP_CONTENT_DIR;
            hp::Engine engine(o);
            engine.Rt().LoadSceneFromText(
                "alone", R"({"objects":[{"name":"Alone","components":[{"type":")" + type + R"("}]}]})",
                "alone.json");
            engine.Rt().RunFrames(30);
        } catch (const hp::SceneError& e) {
            code = kRefused;
            line = e.what();
        } catch (const std::exception& e) {
            code = kOtherError;
            line = e.what();
        }
        (void)!::write(fds[1], line.data(), line.size());
        ::_exit(code);
    }
    ::close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) refusal.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -WTERMSIG(st);
    return WEXITSTATUS(st);
}

TEST(Wiring, EveryRegisteredTypeAloneRunsOrIsRefusedWithOneLine) {
    std::vector<std::string> faults;
    for (auto& t : hp::Registry::Get().Types()) {
        if (!t->create) continue;
        std::string line;
        int r = PlaceAlone(t->name, line);
        if (r == kRan) continue;
        if (r == kRefused && line.find('\n') == std::string::npos &&
            line.find("\"Alone\"") != std::string::npos && line.find(t->name) != std::string::npos)
            continue;
        faults.push_back(t->name + ": " + (r < 0 ? "signal " + std::to_string(-r) : line));
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string s;
        for (auto& f : faults) s += "\n  " + f;
        return s;
    }();
}

}  // namespace
