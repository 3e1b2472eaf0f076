// Every registered type placed alone on an object: it either runs or the scene is refused at load
// with one line naming what it lacks. A crash at the first frame is a wiring check left undeclared.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/scene/Runtime.h"
#include "host/scene/SceneLoader.h"
#include "platform/Registry.h"

namespace {

enum Outcome { kRan = 0, kRefused = 3, kOtherError = 4 };

// A type placed alone, run in a child process so that a crash is reported, not suffered.
struct Child {
    pid_t pid = -1;
    int out = -1;  // the reading end of the child's refusal line
};

Child StartAlone(const std::string& type) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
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
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// The child's outcome (a negative signal number when it crashed) and its refusal line.
int Finish(const Child& child, std::string& refusal) {
    if (child.pid < 0) return -1;
    char buf[512];
    ssize_t n;
    while ((n = ::read(child.out, buf, sizeof buf)) > 0) refusal.append(buf, static_cast<size_t>(n));
    ::close(child.out);
    int st = 0;
    ::waitpid(child.pid, &st, 0);
    if (WIFSIGNALED(st)) return -WTERMSIG(st);
    return WEXITSTATUS(st);
}

TEST(Wiring, EveryRegisteredTypeAloneRunsOrIsRefusedWithOneLine) {
    std::vector<std::string> names;
    for (auto& t : hp::Registry::Get().Types())
        if (t->create) names.push_back(t->name);
    // A few children at a time: each is a whole engine, and they share nothing.
    const size_t batch = static_cast<size_t>(std::clamp<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1, 8));
    std::vector<std::string> faults;
    for (size_t first = 0; first < names.size(); first += batch) {
        const size_t last = std::min(names.size(), first + batch);
        std::vector<Child> children;
        for (size_t i = first; i < last; ++i) children.push_back(StartAlone(names[i]));
        for (size_t i = first; i < last; ++i) {
            std::string line;
            const int r = Finish(children[i - first], line);
            const std::string& name = names[i];
            if (r == kRan) continue;
            if (r == kRefused && line.find('\n') == std::string::npos &&
                line.find("\"Alone\"") != std::string::npos && line.find(name) != std::string::npos)
                continue;
            faults.push_back(name + ": " + (r < 0 ? "signal " + std::to_string(-r) : line));
        }
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string s;
        for (auto& f : faults) s += "\n  " + f;
        return s;
    }();
}

}  // namespace
