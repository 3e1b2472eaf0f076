// harbor-patrol: the game's executable. Parses the command line, starts the engine and runs the loop.
#include <CLI/CLI.hpp>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "app/AutoPlayer.h"
#include "host/Engine.h"
#include "host/ads/AdSettings.h"
#include "host/audio/AudioSystem.h"
#include "host/audio/openal/OpenAlBackend.h"
#include "host/device/DataDir.h"
#include "host/input/InputSystem.h"
#include "host/input/InputTimeline.h"
#include "host/input/sdl/SdlInput.h"
#include "host/navigation/NavBuildProgress.h"
#include "host/render/RenderSystem.h"
#include "host/render/gl/GlRenderBackend.h"
#include "host/render/gl/SdlWindow.h"
#include "host/scene/SceneLoader.h"
#include "host/trace/Trace.h"
#include "platform/Device.h"
#include "platform/GameTrace.h"

namespace {

std::atomic<bool> g_interrupted{false};

void OnSignal(int) { g_interrupted = true; }

// Prints a line on stderr when a scene takes longer than a second to load.
class LoadProgress {
public:
    explicit LoadProgress(std::string name) : _name(std::move(name)), _thread([this] { Watch(); }) {}
    ~LoadProgress() {
        {
            std::lock_guard<std::mutex> l(_m);
            _done = true;
        }
        _cv.notify_all();
        _thread.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> l(_m);
        if (_cv.wait_for(l, std::chrono::seconds(1), [this] { return _done; })) return;
        std::fprintf(stderr, "loading scene %s ...\n", _name.c_str());
        while (!_cv.wait_for(l, std::chrono::seconds(1), [this] { return _done; })) {
            int done = 0, total = 0;
            hp::NavBuildProgress(done, total);
            if (total > 0)
                std::fprintf(stderr, "still loading scene %s ... (navigation mesh %d %%)\n", _name.c_str(),
                             done * 100 / total);
            else
                std::fprintf(stderr, "still loading scene %s ...\n", _name.c_str());
        }
    }
    std::string _name;
    std::mutex _m;
    std::condition_variable _cv;
    bool _done = false;
    std::thread _thread;
};

// A number on the command line: finite and within [lo, hi], whole when asked. Checked on the
// text, before CLI11 converts it, because the conversion clamps what it cannot hold.
CLI::Validator NumberIn(double lo, double hi, bool whole) {
    auto text = [](double d) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", d);
        return std::string(buf);
    };
    const std::string want =
        std::string(whole ? "a whole number" : "a number") + " from " + text(lo) + " to " + text(hi);
    return CLI::Validator(
        [=](std::string& s) -> std::string {
            double d = 0;
            if (whole) {
                long long n = 0;
                auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
                if (ec != std::errc() || end != s.data() + s.size()) return "expected " + want + ", got " + s;
                d = static_cast<double>(n);
            } else {
                // Plain decimal only: strtod would also take hexadecimal, "inf" and "nan".
                if (s.find_first_not_of("0123456789+-.eE") != std::string::npos)
                    return "expected " + want + ", got " + s;
                char* end = nullptr;
                d = std::strtod(s.c_str(), &end);
                if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(d))
                    return "expected " + want + ", got " + s;
            }
            if (!(d >= lo && d <= hi)) return "expected " + want + ", got " + s;
            return {};
        },
        want);
}

// WIDTHxHEIGHT, each a whole number from 16 to 16384 and nothing else around them. from_chars
// reports a number past an int instead of wrapping it.
bool ParseWindowSize(std::string_view text, int& w, int& h) {
    auto side = [](std::string_view t, int& out) {
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return !t.empty() && ec == std::errc() && end == t.data() + t.size() && out >= 16 && out <= 16384;
    };
    const size_t x = text.find('x');
    return x != std::string_view::npos && side(text.substr(0, x), w) && side(text.substr(x + 1), h);
}

// Frames and seconds far past any run, yet small enough that S × F frames is a whole number.
constexpr double kMaxFrames = 1e12;
constexpr double kMaxSeconds = 1e9;

// What the command line asked for.
struct Options {
    std::string scene = "menu";  // the game starts at its main menu
    bool headless = false;
    int64_t frames = -1;
    double seconds = -1;
    float fps = 60.0f;
    uint32_t seed = 1;
    std::string dataDir, traceFile, inputFile, screenshot, adsText, contentDir = HP_CONTENT_DIR;
    bool autoplay = false, traceAi = false, traceAim = false;
    int64_t atFrame = -1;
    std::string windowSize;
    bool fullscreen = false;
};

// Fills `o` from the command line. Returns the exit status when the run ends here (help, version
// or bad usage), else -1.
int ParseCommandLine(int argc, char** argv, Options& o) {
    CLI::App app{"Harbor Patrol: a police officer against a gang in a coastal town with a port."};
    app.add_option("--scene", o.scene, "Scene to start in (a name in the content folder)");
    app.add_flag("--headless", o.headless, "Run without a window or sound");
    auto* fr =
        app.add_option("--frames", o.frames, "Stop after N frames")->check(NumberIn(0, kMaxFrames, true));
    auto* sc = app.add_option("--seconds", o.seconds,
                              "Stop after S seconds of real time (headless: of fixed frame steps)")
                   ->check(NumberIn(0, kMaxSeconds, false));
    fr->excludes(sc);
    app.add_option("--fps", o.fps, "Frame rate of a headless run")->check(NumberIn(1, 1000, false));
    app.add_option("--seed", o.seed, "Seed of the random numbers");
    app.add_option("--data-dir", o.dataDir, "Folder for the saved progress and analytics");
    app.add_option("--trace", o.traceFile, "Write trace events as JSON lines to FILE, or - for stdout");
    app.add_flag("--trace-ai", o.traceAi, "Add the enemy fighters' decisions to the trace (kind ai)");
    app.add_flag("--trace-aim", o.traceAim, "Add the auto-aim's choices of target to the trace (kind aim)");
    app.add_option("--input", o.inputFile, "Replay an input timeline (JSON)")->check(CLI::ExistingFile);
    app.add_flag("--autoplay", o.autoplay, "Let the built-in player bot play the mission");
    auto* ss = app.add_option("--screenshot", o.screenshot, "Save a PNG of frame --at-frame to FILE");
    auto* af = app.add_option("--at-frame", o.atFrame, "Frame for --screenshot")
                   ->check(NumberIn(0, kMaxFrames, true));
    ss->needs(af);
    af->needs(ss);
    app.add_option("--window", o.windowSize, "Window (and picture) size in pixels, WxH (default 1280x720)");
    app.add_flag("--fullscreen", o.fullscreen, "Open the window full screen");
    app.add_option("--ads", o.adsText, hp::AdSettings::Help());
    app.add_option("--content", o.contentDir, "Content folder (scenes, prefabs, sounds)")
        ->check(CLI::ExistingDirectory);
    app.set_version_flag("--version", std::string("harbor-patrol ") + HP_VERSION);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "harbor-patrol: %s (see --help)\n", e.what());
        return 2;
    }
    return -1;
}

// The window, or the offscreen context of a headless picture, or none. Returns the exit status
// when there is no display to be had, else -1.
int OpenDisplay(const Options& o, const hp::gl::WindowOptions& wo,
                std::unique_ptr<hp::gl::GlContext>& context, hp::gl::SdlWindow*& window) {
    if (!o.headless) {
        std::string why;
        auto w = hp::gl::SdlWindow::Open(wo, &why);
        if (!w) {
            std::fprintf(stderr,
                         "harbor-patrol: cannot open a window (%s); use --headless to run without one\n",
                         why.c_str());
            return 1;
        }
        window = w.get();
        context = std::move(w);
    } else if (!o.screenshot.empty()) {
        std::string why;
        context = hp::gl::CreateOffscreenContext(wo.width, wo.height, &why);
        if (!context) {
            std::fprintf(stderr,
                         "harbor-patrol: --screenshot: no offscreen GL context for a headless picture (%s)\n",
                         why.c_str());
            return 1;
        }
    }
    return -1;
}

// In a window, a load that takes over a second shows the loading panel with its progress.
void ShowLoadingPanel(hp::Runtime& rt, hp::gl::GlRenderBackend* gl) {
    struct LoadClock {
        std::chrono::steady_clock::time_point start, drawn;
    };
    auto clock = std::make_shared<LoadClock>();
    rt.SetLoadObserver([gl, clock](const std::string& name, float p) {
        const auto now = std::chrono::steady_clock::now();
        if (p <= 0.0f) clock->start = now;
        // Up to 30 pictures a second of a long load's progress.
        if (p < 1.0f && now - clock->start >= std::chrono::seconds(1) &&
            now - clock->drawn >= std::chrono::milliseconds(33)) {
            gl->DrawLoadingPanel(name, p);
            clock->drawn = now;
        }
    });
}

// Runs frames until the frame or time limit, an interrupt, a quit or a failed trace.
void RunFrames(const Options& o, int64_t frames, hp::Runtime& rt, hp::SdlInput* sdlInput,
               hp::OpenAlBackend* sound) {
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    // Headless frames run as fast as they can with a fixed step, so their own real clock, not
    // the wall clock, decides when S seconds are over: the same run stops at the same frame.
    auto elapsed = [&] {
        return o.headless ? rt.RealTime()
                          : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int64_t f = 0;; ++f) {
        if (frames >= 0 && f >= frames) break;
        if (o.seconds >= 0 && elapsed() >= o.seconds) break;
        if (g_interrupted || hp::Device::QuitRequested()) break;
        if (hp::trace::Failed()) break;
        if (o.headless) {
            rt.Frame();
            continue;
        }
        // A window runs on real time; minimised or in the background the game holds still.
        if (sdlInput->Paused()) {
            if (sound) sound->Suspend(true);
            sdlInput->WaitWhilePaused(100);
            if (sound && !sdlInput->Paused()) sound->Suspend(false);
            last = std::chrono::steady_clock::now();
            --f;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        const float dt = f == 0 ? 1.0f / 60.0f : std::chrono::duration<float>(now - last).count();
        last = now;
        rt.Frame(dt);
    }
}

// Starts the engine on its backends, loads the first scene and runs it. Returns the exit status.
int RunGame(const Options& o, const hp::AdSettings& ads, const std::filesystem::path& dir,
            std::unique_ptr<hp::gl::GlContext> context, hp::gl::SdlWindow* window) {
    int status = 0;
    // Outlives the engine, whose input service holds it.
    std::unique_ptr<hp::SdlInput> sdlInput;
    std::unique_ptr<hp::AutoPlayer> bot;
    try {
        hp::EngineOptions eo;
        eo.contentDir = o.contentDir;
        eo.dataDir = dir.string();
        if (auto cache = hp::CacheDir()) eo.cacheDir = cache->string();
        eo.fps = o.fps;
        eo.seed = o.seed;
        eo.headless = o.headless;
        // A headless picture shows what a window would, videos included.
        eo.decodeVideo = !o.screenshot.empty();
        eo.inputFile = o.inputFile;
        eo.ads = ads;
        hp::Engine engine(eo);
        hp::Runtime& rt = engine.Rt();
        hp::gl::GlRenderBackend* gl = nullptr;
        const uint64_t shotFrame = static_cast<uint64_t>(std::max<int64_t>(o.atFrame, 1));
        if (context) {
            hp::gl::GlRenderOptions ro;
            ro.contentDir = o.contentDir;
            ro.screenshotFile = o.screenshot;
            ro.screenshotFrame = shotFrame;
            ro.onlyScreenshotFrame = o.headless;
            auto backend = std::make_unique<hp::gl::GlRenderBackend>(std::move(context), ro);
            gl = backend.get();
            rt.GetSystem<hp::RenderSystem>()->SetBackend(std::move(backend));
        }
        hp::OpenAlBackend* sound = nullptr;
        if (window) {
            // No sound card is no reason to stop: the game plays silent.
            std::string why;
            if (auto al = hp::OpenAlBackend::Open(&why)) {
                sound = al.get();
                rt.GetSystem<hp::AudioSystem>()->SetBackend(std::move(al));
            } else {
                std::fprintf(stderr, "harbor-patrol: no sound (%s)\n", why.c_str());
            }
            sdlInput = std::make_unique<hp::SdlInput>(window->Handle());
            rt.GetSystem<hp::InputSystem>()->AddBackend(sdlInput.get());
        }
        if (gl && window) ShowLoadingPanel(rt, gl);
        if (o.autoplay) {
            bot = std::make_unique<hp::AutoPlayer>(o.seed, o.headless);
            hp::GameTrace::SetKindOn("bot", true);
            rt.GetSystem<hp::InputSystem>()->AddBackend(bot.get());
        }
        // A picture without a frame limit ends the run once it is taken.
        int64_t frames = o.frames;
        if (!o.screenshot.empty() && frames < 0 && o.seconds < 0) frames = static_cast<int64_t>(shotFrame);
        if (!rt.SceneExists(o.scene)) {
            std::fprintf(stderr, "harbor-patrol: --scene %s: no such scene in %s/scenes\n", o.scene.c_str(),
                         o.contentDir.c_str());
            hp::trace::Close();
            return 2;
        }
        {
            LoadProgress progress(o.scene);
            rt.LoadSceneNow(o.scene);
        }
        RunFrames(o, frames, rt, sdlInput.get(), sound);
        if (gl && !o.screenshot.empty() && !gl->ScreenshotWritten()) {
            std::fprintf(
                stderr, "harbor-patrol: %s\n",
                gl->ScreenshotError().empty()
                    ? ("--screenshot: the run ended before frame " + std::to_string(shotFrame)).c_str()
                    : gl->ScreenshotError().c_str());
            status = 1;
        }
    } catch (const hp::InputTimelineError& e) {
        std::fprintf(stderr, "harbor-patrol: %s\n", e.what());
        status = 2;
    } catch (const hp::SceneError& e) {
        std::fprintf(stderr, "harbor-patrol: %s\n", e.what());
        status = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "harbor-patrol: %s\n", e.what());
        status = 1;
    }
    // A trace that lost lines is a failed run, not a silent success.
    if (!hp::trace::Close() && status == 0) {
        std::fprintf(stderr, "harbor-patrol: --trace %s: could not be written (%s)\n", o.traceFile.c_str(),
                     hp::trace::FailureText().c_str());
        status = 1;
    }
    return status;
}

int Main(int argc, char** argv) {
    Options o;
    if (int status = ParseCommandLine(argc, argv, o); status >= 0) return status;

    hp::gl::WindowOptions wo;
    if (!o.windowSize.empty()) {
        int w = 0, h = 0;
        if (!ParseWindowSize(o.windowSize, w, h)) {
            std::fprintf(stderr, "harbor-patrol: --window %s: expected WIDTHxHEIGHT, each 16 to 16384\n",
                         o.windowSize.c_str());
            return 2;
        }
        wo.width = w;
        wo.height = h;
    }
    wo.fullscreen = o.fullscreen;
    std::string adsError;
    auto ads = hp::AdSettings::Parse(o.adsText, &adsError);
    if (!ads) {
        std::fprintf(stderr, "harbor-patrol: %s\n", adsError.c_str());
        return 2;
    }
    if (!hp::SceneLoader::ValidName(o.scene)) {
        std::fprintf(stderr, "harbor-patrol: --scene %s: not a scene name (no paths or \"..\")\n",
                     o.scene.c_str());
        return 2;
    }
    // The window comes first: without a display there is nothing else to do.
    std::unique_ptr<hp::gl::GlContext> context;
    hp::gl::SdlWindow* window = nullptr;
    if (int status = OpenDisplay(o, wo, context, window); status >= 0) return status;
    if (!hp::trace::Open(o.traceFile)) {
        std::fprintf(stderr, "harbor-patrol: --trace %s: cannot open for writing\n", o.traceFile.c_str());
        return 2;
    }
    hp::GameTrace::SetKindOn("ai", o.traceAi);
    hp::GameTrace::SetKindOn("aim", o.traceAim);
    // A few lines a cutscene: always worth having.
    hp::GameTrace::SetKindOn("fade", true);

    std::string dirError;
    auto dir = hp::DataDir(o.dataDir, &dirError);
    if (!dir) {
        std::fprintf(stderr, "harbor-patrol: %s\n", dirError.c_str());
        hp::trace::Close();
        return 2;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return RunGame(o, *ads, *dir, std::move(context), window);
}

}  // namespace

int main(int argc, char** argv) {
    // What escapes the run (out of memory while starting, say) still ends with one line.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) { std::fprintf(stderr, "harbor-patrol: %s\n", e.what()); } catch (...) {
        std::fprintf(stderr, "harbor-patrol: stopped by an unknown error\n");
    }
    return 1;
}
