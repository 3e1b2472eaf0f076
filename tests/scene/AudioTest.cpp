// Sound sources in the frame: play and stop in the trace, playback in real time, one-shots,
// clips from WAV files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/audio/AudioSystem.h"
#include "host/audio/WavReader.h"
#include "host/scene/SceneLoader.h"
#include "platform/Audio.h"
#include "platform/Time.h"
#include "support/SceneFixture.h"
#include "unit/TempDir.h"

namespace hp::test {
namespace {

// A WAV file of `frames` frames: format 1 (PCM) or 3 (float), `bits` per sample.
std::string Wav(int channels, int rate, int bits, int frames, uint16_t format = 1) {
    // WAV numbers are little-endian, so the low byte goes first whatever the byte order of the
    // machine running the test.
    auto u16 = [](std::string& s, uint16_t v) { s.push_back(char(v & 0xff)), s.push_back(char(v >> 8)); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, uint16_t(v & 0xffff)), u16(s, uint16_t(v >> 16)); };
    const int bytes = bits / 8;
    std::string data;
    // Samples are interleaved: all channels of frame 0, then all of frame 1. Every channel gets
    // the same value, -0.5 in even frames and 0.5 in odd ones, so a reader that mixes up frames or
    // signs is noticed.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = (f % 2 ? 0.5 : -0.5);
            if (format == 3) {
                float x = float(v);
                uint32_t u;
                // Copies the bits of the float instead of converting its value, since format 3
                // stores the IEEE pattern itself.
                std::memcpy(&u, &x, 4);
                u32(data, u);
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned around 128, unlike the wider ones: -0.5 becomes
                // 64 and 0.5 becomes 191.
                data.push_back(char(uint8_t(128 + v * 127)));
            } else {
                // Scales by the largest positive value of the width, for 16 bits 32767, giving
                // -16383 and 16383. The shift is done on an unsigned 1 so that 32 bits do not
                // overflow.
                int32_t x = int32_t(v * ((1u << (bits - 1)) - 1));
                // Writes only the low `bytes` bytes, lowest first, which is how a 24-bit sample
                // comes out of a 32-bit integer with its sign intact.
                for (int b = 0; b < bytes; ++b) data.push_back(char((x >> (8 * b)) & 0xff));
            }
        }
    std::string s = "RIFF";
    u32(s, uint32_t(4 + 8 + 16 + 8 + 4 + 4 + data.size()));
    s += "WAVE";
    s += "LIST";  // a chunk to skip
    u32(s, 4);
    s += "INFO";
    s += "fmt ";
    u32(s, 16);
    u16(s, format);
    u16(s, uint16_t(channels));
    u32(s, uint32_t(rate));
    u32(s, uint32_t(rate * channels * bytes));
    // The block alignment is the size of one frame over all channels, for example 2 × 2 = 4 bytes
    // for 16-bit stereo. The refusal tests damage this field.
    u16(s, uint16_t(channels * bytes));
    u16(s, uint16_t(bits));
    s += "data";
    u32(s, uint32_t(data.size()));
    s += data;
    return s;
}

TEST(WavReader, ReadsThePlainSampleFormats) {
    struct Case {
        int bits;
        uint16_t format;
    };
    // The last two share a width of 32 bits and differ only in the format tag, so the reader has
    // to look at the tag and not just at the size.
    for (Case c : {Case{8, 1}, Case{16, 1}, Case{24, 1}, Case{32, 1}, Case{32, 3}}) {
        const std::string f = Wav(2, 8000, c.bits, 4000, c.format);
        WavData w;
        std::string err;
        ASSERT_TRUE(WavReader::Read(std::vector<uint8_t>(f.begin(), f.end()), w, err))
            << c.bits << ": " << err;
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.sampleRate, 8000);
        // 4000 frames of 2 channels; the count is of single samples, not of frames.
        ASSERT_EQ(w.samples.size(), 8000u);
        // All widths come out as 16-bit values. The tolerance is there for the 8-bit case: 191
        // lies 63 steps above the middle, and 63 × 256 is 16128, which is 256 short of 16384.
        EXPECT_NEAR(w.samples[0], -16384, 300) << c.bits;
        // Index 2 is the first channel of frame 1, the first positive sample, because indexes 0
        // and 1 are the two channels of frame 0.
        EXPECT_NEAR(w.samples[2], 16384, 300) << c.bits;
    }
}

// A clip made from settings is made once a run, and is the sine it names.
TEST(AudioClip, ToneIsMadeOnceAndIsTheSineItNames) {
    AudioClip a = AudioClip::Tone("theme", 441.5f, 8), b = AudioClip::Tone("theme", 441.5f, 8);
    EXPECT_TRUE(a == b);
    // Name, frequency and length each belong to the identity of a tone; here the length and then
    // the name differ while the rest stays the same.
    EXPECT_FALSE(a == AudioClip::Tone("theme", 441.5f, 7));
    EXPECT_FALSE(a == AudioClip::Tone("other", 441.5f, 8));
    EXPECT_TRUE(AudioClip::Silence("gap", 1) == AudioClip::Silence("gap", 1));
    // One channel at 44100 samples a second for 8 s.
    ASSERT_EQ(a.Samples().size(), 8u * 44100u);
    int worst = 0;
    for (size_t i = 0; i < a.Samples().size(); ++i) {
        const double want =
            0.5 * 32767.0 * std::sin(2.0 * 3.14159265358979323846 * 441.5 * double(i) / 44100.0);
        worst = std::max(worst, std::abs(a.Samples()[i] - int(std::lround(want))));
    }
    // The expected peak is half of full scale, and one unit of slack allows for rounding. Checking
    // all 8 s also catches a phase that drifts slowly, which the first few samples would not show.
    EXPECT_LE(worst, 1);
}

TEST(WavReader, RefusesWhatIsNotUsable) {
    struct Case {
        std::string bytes;
        const char* error;
    };
    std::string adpcm = Wav(1, 8000, 16, 10);
    // Byte 32 is the low byte of the format tag: 12 bytes of RIFF header, 12 of LIST chunk and 8
    // of "fmt " chunk header come before it. The high byte is already 0.
    adpcm[12 + 12 + 8] = 2;  // format tag 2
    std::string noData = Wav(1, 8000, 16, 10);
    // Cuts the file right behind the complete format chunk (8 + 16 bytes), so the only thing it
    // lacks is the sample data.
    noData.resize(12 + 12 + 24);
    // Header fields at their offsets in the format chunk (after RIFF, WAVE, the LIST chunk, "fmt ").
    constexpr size_t kFmt = 12 + 12 + 8;
    // Takes the string by value and returns the changed copy, so `good` stays intact and patches
    // can be nested.
    auto patch16 = [](std::string s, size_t at, uint16_t v) {
        s[at] = char(v & 0xff), s[at + 1] = char(v >> 8);
        return s;
    };
    auto patch32 = [&](std::string s, size_t at, uint32_t v) {
        return patch16(patch16(s, at, uint16_t(v & 0xffff)), at + 2, uint16_t(v >> 16));
    };
    // Two channels of 16 bits, so its correct block alignment is 4, the value the messages below
    // expect.
    const std::string good = Wav(2, 8000, 16, 10);
    const Case cases[] = {
        {"RIFX1234WAVE", "not a RIFF WAVE file"},
        {"", "not a RIFF WAVE file"},
        {adpcm, "its samples are neither PCM"},
        {noData, "it has no data chunk"},
        // channels × bytes past 16 bits: the block alignment wrapped to 0 and divided by it
        {patch16(patch16(good, kFmt + 2, 32768), kFmt + 12, 0),
         "its format gives 32768 channels, expected 1 to 8"},
        {patch16(good, kFmt + 2, 0), "its format gives 0 channels"},
        {patch16(good, kFmt + 12, 1), "its block alignment is 1, expected 4 (2 channels of 16 bits)"},
        {patch16(good, kFmt + 12, 60000), "its block alignment is 60000, expected 4"},
        {patch32(good, kFmt + 4, 0x80000000u), "its sample rate is 2147483648 Hz, expected 1000 to 384000"},
        {patch32(good, kFmt + 4, 0), "its sample rate is 0 Hz"},
    };
    for (const Case& c : cases) {
        WavData w;
        std::string err;
        EXPECT_FALSE(WavReader::Read(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), w, err));
        // rfind with position 0 matches only at the start, so the message has to begin with the
        // expected text but may go on after it.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    }
}

class AudioTest : public SceneFixture {
protected:
    // The sound folder and the option pointing to it are set up in the constructor because
    // GoogleTest runs it before SetUp, where the fixture's own setup takes place.
    AudioTest() {
        std::filesystem::create_directories(_content.Path() / "sounds");
        TempDir::Write(_content / "sounds/beep.wav", Wav(1, 8000, 16, 2000));  // 0.25 s
        _options.contentDir = _content.Path().string();
    }
    void SetUp() override {
        SceneFixture::SetUp();
        // Listener volume and pause are global and outlive a single test, so each test starts by
        // putting them back to known values.
        AudioListener::SetVolume(1);
        AudioListener::SetPaused(false);
        // Adds an audio system only where the runtime has none yet; the engine takes ownership of
        // it.
        if (!Rt().GetSystem<AudioSystem>()) Eng().Own(std::make_unique<AudioSystem>());
    }
    // `fields` is raw JSON that goes into the component after its type. The source sits on a
    // child, so tests can hide it through its parent and see the full path "/Car/Siren" in the
    // trace.
    AudioSource* Source(const std::string& fields) {
        Load(
            R"({"objects": [{"name": "Car", "children": [{"name": "Siren", "components": [{"type": "AudioSource", )" +
            fields + "}]}]}]}");
        return Obj("/Car/Siren")->GetComponent<AudioSource>();
    }
    // Flattens each trace line to "operation object clip", so a test can compare the whole order
    // of events in one go.
    std::vector<std::string> AudioOps() const {
        std::vector<std::string> out;
        for (auto& l : Trace("audio"))
            out.push_back(l["op"].get<std::string>() + " " + l["object"].get<std::string>() + " " +
                          l["clip"].get<std::string>());
        return out;
    }
    TempDir _content;
};

TEST_F(AudioTest, PlayAndStopAreTraced) {
    AudioSource* s = Source(R"("clip": {"tone": 440, "length": 1, "name": "siren"}, "playOnAwake": false)");
    Step(1);
    EXPECT_TRUE(Trace("audio").empty());
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    Step(10);
    s->Stop();
    s->Stop();  // nothing left to stop
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(AudioOps(), (std::vector<std::string>{"play /Car/Siren siren", "stop /Car/Siren siren"}));
    // The frame number tells when the call was made: Play came after one step, and Stop after ten
    // more.
    EXPECT_EQ(Trace("audio")[0]["frame"], 1);
    EXPECT_EQ(Trace("audio")[1]["frame"], 11);
}

TEST_F(AudioTest, PlayOnAwakePlaysWhenEnabledAndDisablingStops) {
    AudioSource* s = Source(R"("clip": "beep", "loop": true)");
    // "playOnAwake" is left out of the scene text and the source plays anyway, so it is on by
    // default.
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_EQ(s->Clip().Name(), "beep");
    EXPECT_FLOAT_EQ(s->Clip().Length(), 0.25f);
    // Hides the parent, not the source's own object: the stop has to reach down to children.
    Obj("/Car")->SetActive(false);
    EXPECT_FALSE(s->IsPlaying());
    Obj("/Car")->SetActive(true);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_EQ(AudioOps(), (std::vector<std::string>{"play /Car/Siren beep", "stop /Car/Siren beep",
                                                    "play /Car/Siren beep"}));
}

TEST_F(AudioTest, ClipEndsAfterItsLengthInRealTimeWhateverTheTimeScale) {
    AudioSource* s = Source(R"("clip": "beep", "playOnAwake": false)");
    // With the time scale at 0 game time stands still, so any progress of the clip below comes
    // from real time.
    Time::SetTimeScale(0);
    s->Play();
    Step(14);  // 14/60 s < 0.25 s
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 14 / 60.0f, 1e-4f);
    // 16 frames are 0.267 s, past the clip's 0.25 s. The position then returns to 0 rather than
    // resting at the end.
    Step(2);
    EXPECT_FALSE(s->IsPlaying()) << "played to the end";
    EXPECT_FLOAT_EQ(s->Time(), 0);
    EXPECT_EQ(AudioOps().size(), 1u) << "the end is no stop call";
    // Twice the pitch, half the time.
    s->SetPitch(2);
    s->Play();
    // At double pitch the clip takes 0.125 s, and 8 frames are 0.133 s; at normal pitch it would
    // still be playing.
    Step(8);
    EXPECT_FALSE(s->IsPlaying());
    Time::SetTimeScale(1);
}

TEST_F(AudioTest, LoopingWrapsAndPauseHolds) {
    AudioSource* s = Source(R"("clip": "beep", "loop": true)");
    Step(18);  // 0.3 s
    EXPECT_TRUE(s->IsPlaying());
    // 0.3 s is one round of 0.25 s plus 0.05 s, so the wrap keeps the remainder instead of jumping
    // to 0.
    EXPECT_NEAR(s->Time(), 0.05f, 1e-4f);
    s->Pause();
    Step(10);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(s->IsPaused());
    EXPECT_NEAR(s->Time(), 0.05f, 1e-4f);
    s->UnPause();
    // Goes on from the held position: 0.05 s plus 3 frames of 1/60 s is 0.1 s.
    Step(3);
    EXPECT_NEAR(s->Time(), 0.1f, 1e-4f);
    AudioListener::SetPaused(true);
    Step(3);
    EXPECT_NEAR(s->Time(), 0.1f, 1e-4f) << "the listener's pause holds every source";
    AudioListener::SetPaused(false);
    // Only the source's own pause and resume are traced; the listener's pause holds the sound
    // without adding a line for it.
    EXPECT_EQ(AudioOps(), (std::vector<std::string>{"play /Car/Siren beep", "pause /Car/Siren beep",
                                                    "unpause /Car/Siren beep"}));
}

TEST_F(AudioTest, OneShotsPlayOverTheClipAndAnotherClipStopsIt) {
    AudioSource* s = Source(R"("clip": {"silence": 5, "name": "theme"}, "playOnAwake": false, "volume": 3)");
    EXPECT_FLOAT_EQ(s->Volume(), 1) << "kept within 0..1";
    s->PlayOneShot(AudioClip::Tone("click", 880, 0.1f));
    EXPECT_TRUE(s->IsPlaying());
    // A one-shot leaves the assigned clip alone, even though IsPlaying answers true for it.
    EXPECT_EQ(s->Clip().Name(), "theme");
    // The click lasts 0.1 s, which is 6 frames; the seventh puts the check clearly past its end.
    Step(7);
    EXPECT_FALSE(s->IsPlaying()) << "the one-shot is over";
    s->Play();
    s->SetClip(AudioClip::Tone("rifle", 220, 1));
    EXPECT_FALSE(s->IsPlaying());
    // Assigning the clip it already has adds no trace line, which the count of three confirms:
    // one-shot, play and the stop from the change to "rifle".
    s->SetClip(s->Clip());
    ASSERT_EQ(Trace("audio").size(), 3u);
    EXPECT_EQ(Trace("audio")[0]["oneShot"], true);
    EXPECT_EQ(AudioOps(), (std::vector<std::string>{"play /Car/Siren click", "play /Car/Siren theme",
                                                    "stop /Car/Siren theme"}));
}

TEST_F(AudioTest, ClipAtAPointGoesWhenItHasPlayed) {
    Load(R"({"objects": []})");
    AudioSource::PlayClipAtPoint(AudioClip::Tone("splash", 300, 0.1f), {1, 2, 3}, 0.5f);
    SceneObject* o = Scene::Find("One shot audio");
    ASSERT_NE(o, nullptr);
    // The object is removed while the test runs, after which the raw pointer may no longer be
    // used. The Ref turns false instead and can still be asked.
    Ref<SceneObject> ref(o);
    EXPECT_EQ(o->Position(), (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(o->GetComponent<AudioSource>()->Volume(), 0.5f);
    // 5 frames are 0.083 s, inside the 0.1 s clip; the two steps after them reach 0.117 s, past
    // its end.
    Step(5);
    EXPECT_TRUE(ref);
    Step(2);
    EXPECT_FALSE(ref) << "removed once the clip has played";
    EXPECT_EQ(AudioOps(), std::vector<std::string>{"play /One shot audio splash"});
}

TEST_F(AudioTest, ListenerVolumeIsGlobalAndKeptWithinRange) {
    AudioListener::SetVolume(0.5f);
    EXPECT_FLOAT_EQ(AudioListener::Volume(), 0.5f);
    // Values outside 0 to 1 are brought to the nearer limit, not refused: 7 gives 1 and -1 gives
    // 0.
    AudioListener::SetVolume(7);
    EXPECT_FLOAT_EQ(AudioListener::Volume(), 1);
    AudioListener::SetVolume(-1);
    EXPECT_FLOAT_EQ(AudioListener::Volume(), 0);
    AudioListener::SetVolume(1);
}

TEST_F(AudioTest, DamagedSoundFilePlaysAsSilenceWithOneLogLine) {
    std::string damaged = Wav(1, 8000, 16, 100);
    // Byte 44 is the low byte of the block alignment, 12 bytes into the format fields. It was 2
    // for 16-bit mono with a high byte of 0, so the whole field becomes 0.
    damaged[12 + 12 + 8 + 12] = 0;  // block alignment 0
    TempDir::Write(_content / "sounds/broken.wav", damaged);
    // Two sources name the same file, so a warning written per use would appear twice. The load
    // itself must succeed: a damaged file is no scene error.
    Load(R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "clip": "broken"}]},
                         {"name": "B", "components": [{"type": "AudioSource", "clip": "broken"}]}]})");
    const AudioClip& clip = Obj("/A")->GetComponent<AudioSource>()->Clip();
    EXPECT_EQ(clip.Name(), "broken");
    for (int16_t v : clip.Samples()) ASSERT_EQ(v, 0);
    int lines = 0;
    for (auto& l : Logs())
        if (l.find(
                "broken.wav is not usable (its block alignment is 0, expected 2 (1 channels of 16 bits)); it "
                "plays as silence") != std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1) << "said once, however often it is used";
}

// A file's samples are read when first asked for; a file changed since its load keeps the length
// it had and plays silence, said once.
TEST_F(AudioTest, AFileClipReadsItsSamplesWhenAskedAndAChangedOnePlaysSilence) {
    TempDir::Write(_content / "sounds/boop.wav", Wav(1, 8000, 16, 1000));
    Load(R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "clip": "beep"}]},
                         {"name": "B", "components": [{"type": "AudioSource", "clip": "boop"}]}]})");
    // "beep" stays unchanged on disk and serves as the comparison for "boop", which is rewritten
    // before its samples are first asked for.
    const AudioClip& beep = Obj("/A")->GetComponent<AudioSource>()->Clip();
    const AudioClip& boop = Obj("/B")->GetComponent<AudioSource>()->Clip();
    EXPECT_EQ(beep.SampleFrames(), 2000);
    ASSERT_EQ(beep.Samples().size(), 2000u);
    EXPECT_NEAR(beep.Samples()[0], -16384, 300);
    EXPECT_NEAR(beep.Samples()[1], 16384, 300);

    // Same frame count and rate but two channels instead of one, so the file is valid in itself
    // and is refused only for differing from what was loaded.
    TempDir::Write(_content / "sounds/boop.wav", Wav(2, 8000, 16, 1000));
    EXPECT_EQ(boop.SampleFrames(), 1000);
    EXPECT_FLOAT_EQ(boop.Length(), 0.125f);
    // The silence has the length known from the load, 1000 frames or 0.125 s, so the clip's timing
    // does not change with the file.
    ASSERT_EQ(boop.Samples().size(), 1000u);
    for (int16_t v : boop.Samples()) ASSERT_EQ(v, 0);
    // Compares addresses: both calls must return the same stored samples and not a fresh copy.
    EXPECT_EQ(&boop.Samples(), &boop.Samples()) << "read once";
    int lines = 0;
    for (auto& l : Logs())
        if (l.find("boop.wav is not usable (it changed since it was loaded); it plays as silence") !=
            std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1);
}

TEST_F(AudioTest, BadClipsStopTheLoad) {
    struct Case {
        const char* clip;
        const char* message;
    };
    // Unlike a damaged file, a wrong clip setting stops the load. The cases cover an unknown name,
    // a name with a path, a missing length, values beyond the upper limits, an unknown key and a
    // value of the wrong type.
    const Case cases[] = {
        {R"("horn")", "/objects/0/components/0/clip: expected the name of a sound in"},
        {R"("../beep")",
         "/objects/0/components/0/clip: expected the name of a sound in content/sounds, without paths"},
        {R"({"tone": 440})", "/objects/0/components/0/clip/length: expected a number above 0"},
        {R"({"silence": 1e30})",
         "/objects/0/components/0/clip/silence: expected a number above 0 and up to 3600"},
        {R"({"tone": 1e9, "length": 1})",
         "/objects/0/components/0/clip/tone: expected a number above 0 and up to 20000"},
        {R"({"tone": 440, "length": 1, "loud": true})",
         "/objects/0/components/0/clip/loud: expected one of tone"},
        {R"(5)", "/objects/0/components/0/clip: expected a sound: the name of a file in content/sounds"},
    };
    for (const Case& c : cases) {
        try {
            // Passes its own file name, because the check below expects the message to lead with
            // "bad.json: " before the path to the faulty field.
            Rt().LoadSceneFromText(
                "bad",
                std::string(R"({"objects": [{"name": "S", "components": [{"type": "AudioSource", "clip": )") +
                    c.clip + "}]}]}",
                "bad.json");
            ADD_FAILURE() << c.clip;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("bad.json: ") + c.message), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace hp::test
