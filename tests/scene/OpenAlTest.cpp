// Sound through OpenAL Soft, written to a WAV file by its wave output (ALSOFT_CONF names a
// config that chooses it), so the test hears exactly what a player would.
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/audio/AudioSystem.h"
#include "host/audio/WavReader.h"
#include "host/audio/openal/OpenAlBackend.h"
#include "platform/Audio.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

using Clock = std::chrono::steady_clock;

class OpenAlSound : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        namespace fs = std::filesystem;
        _dir = fs::temp_directory_path() / ("hp_openal_" + std::to_string(::getpid()));
        fs::create_directories(_dir);
        _wav = _dir / "out.wav";
        std::ofstream(_dir / "alsoft.conf")
            << "[general]\ndrivers = wave\nfrequency = 44100\n[wave]\nfile = " << _wav.string() << "\n";
        ::setenv("ALSOFT_CONF", (_dir / "alsoft.conf").c_str(), 1);
        std::string why;
        auto al = OpenAlBackend::Open(&why);
        ASSERT_TRUE(al) << why;
        _start = Clock::now();
        Rt().GetSystem<AudioSystem>()->SetBackend(std::move(al));
    }
    void TearDown() override {
        SceneFixture::TearDown();
        ::unsetenv("ALSOFT_CONF");
        std::filesystem::remove_all(_dir);
    }
    double Now() const { return std::chrono::duration<double>(Clock::now() - _start).count(); }
    // Frames on real time, as a window runs them.
    void RunFor(double seconds) {
        const double until = Now() + seconds;
        auto last = Clock::now();
        while (Now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto t = Clock::now();
            Rt().Frame(std::chrono::duration<float>(t - last).count());
            last = t;
        }
    }
    // Closes the device (which finishes the file) and reads what was heard.
    WavData Heard() {
        Rt().GetSystem<AudioSystem>()->SetBackend(nullptr);
        WavData w;
        std::string err;
        EXPECT_TRUE(WavReader::ReadFile(_wav.string(), w, err)) << err;
        return w;
    }
    // Root mean square level (0..1) of the first channel between two times.
    static double Level(const WavData& w, double from, double to) {
        const size_t a = static_cast<size_t>(from * w.sampleRate), b = static_cast<size_t>(to * w.sampleRate);
        double sum = 0;
        size_t n = 0;
        for (size_t f = a; f < b && f * w.channels < w.samples.size(); ++f, ++n) {
            const double v = w.samples[f * static_cast<size_t>(w.channels)] / 32768.0;
            sum += v * v;
        }
        return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    }
    std::filesystem::path _dir, _wav;
    Clock::time_point _start;
};

TEST_F(OpenAlSound, APlayedClipSoundsAtItsTimeAPausedOneNotAndTheListenerVolumeScalesIt) {
    Load(R"({"objects": [
        {"name": "A", "components": [{"type": "AudioSource", "playOnAwake": false,
                                      "clip": {"tone": 440, "length": 0.4, "name": "beep"}}]},
        {"name": "B", "components": [{"type": "AudioSource", "playOnAwake": false,
                                      "clip": {"tone": 660, "length": 0.4, "name": "other"}}]}]})");
    auto* a = Obj("A")->GetComponent<AudioSource>();
    auto* b = Obj("B")->GetComponent<AudioSource>();
    RunFor(0.3);
    const double full = Now();
    a->Play();
    RunFor(0.7);
    const double paused = Now();
    b->Play();
    b->Pause();
    RunFor(0.6);
    const double half = Now();
    AudioListener::SetVolume(0.5f);
    a->Play();
    RunFor(0.6);
    const WavData w = Heard();
    ASSERT_GT(w.sampleRate, 0);

    const double quiet = Level(w, 0.05, full - 0.05);
    const double loud = Level(w, full + 0.1, full + 0.3);
    const double held = Level(w, paused + 0.1, paused + 0.4);
    const double halfLoud = Level(w, half + 0.1, half + 0.3);
    EXPECT_LT(quiet, 0.01) << "nothing before the clip";
    EXPECT_GT(loud, 0.15) << "a 0.5 tone, centred";
    EXPECT_LT(Level(w, full + 0.55, paused), 0.01) << "silent once the 0.4 s clip is over";
    EXPECT_LT(held, 0.01) << "a paused source is not heard";
    EXPECT_NEAR(halfLoud / loud, 0.5, 0.08) << "the listener volume scales everything";
}

}  // namespace
}  // namespace hp::test
