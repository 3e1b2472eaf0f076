// Sound through OpenAL Soft, written to a WAV file by its wave output (ALSOFT_CONF names a
// config that chooses it), so the test hears exactly what a player would.
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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
    // Root mean square level (0..1) of the first channel between two times of the file.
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
    // Cycles a second of the first channel between two times (upward zero crossings).
    static double Pitch(const WavData& w, double from, double to) {
        const size_t a = static_cast<size_t>(from * w.sampleRate), b = static_cast<size_t>(to * w.sampleRate);
        int ups = 0;
        for (size_t f = a + 1; f < b && f * w.channels < w.samples.size(); ++f)
            ups += w.samples[(f - 1) * w.channels] < 0 && w.samples[f * w.channels] >= 0;
        return ups / (to - from);
    }
    // The stretches of the file that sound (start and end in seconds), found in 10 ms windows.
    // Where a sound lies in the file is read from the file itself: under load the mixer's thread
    // may run behind the frames, so the wall-clock time of a call says little about it.
    struct Stretch {
        double from, to;
    };
    static std::vector<Stretch> Sounding(const WavData& w) {
        std::vector<Stretch> out;
        const double length = double(w.samples.size()) / w.channels / w.sampleRate;
        for (double t = 0; t + 0.01 <= length; t += 0.01) {
            if (Level(w, t, t + 0.01) < 0.02) continue;
            if (!out.empty() && t - out.back().to < 0.03)
                out.back().to = t + 0.01;
            else
                out.push_back({t, t + 0.01});
        }
        return out;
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
    a->Play();
    RunFor(0.7);
    b->Play();
    b->Pause();
    RunFor(0.6);
    AudioListener::SetVolume(0.5f);
    a->Play();
    RunFor(0.6);
    const WavData w = Heard();
    ASSERT_GT(w.sampleRate, 0);

    // Two sounds, each the 0.4 s of A's 440 Hz clip: nothing before the first, nothing of the
    // paused B between them, the second at the listener's half volume.
    const std::vector<Stretch> heard = Sounding(w);
    ASSERT_EQ(heard.size(), 2u) << "A, then A again; nothing else";
    for (const Stretch& s : heard) {
        EXPECT_NEAR(s.to - s.from, 0.4, 0.06) << "at " << s.from;
        EXPECT_NEAR(Pitch(w, s.from + 0.05, s.to - 0.05), 440, 20) << "at " << s.from;
    }
    EXPECT_GT(heard[1].from - heard[0].to, 0.5) << "the paused B fills no part of the gap";
    const double loud = Level(w, heard[0].from + 0.05, heard[0].to - 0.05);
    const double halfLoud = Level(w, heard[1].from + 0.05, heard[1].to - 0.05);
    EXPECT_GT(loud, 0.15) << "a 0.5 tone, centred";
    EXPECT_NEAR(halfLoud / loud, 0.5, 0.08) << "the listener volume scales everything";
}

}  // namespace
}  // namespace hp::test
