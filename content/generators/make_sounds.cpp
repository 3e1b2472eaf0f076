// Makes every sound of the game from code: effects and music, synthesised, so the
// content needs no recordings. Writes 16-bit mono WAV files at 22,050 Hz into
// content/sounds (or the folder given). The same files come out on every run: the
// noise comes from a fixed-seed generator, not from the clock.
//
//   c++ -std=c++20 -O2 content/generators/make_sounds.cpp -o /tmp/make_sounds
//   /tmp/make_sounds content/sounds
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Synthesises each sound as a vector of doubles, one sample per entry, and saves it as a WAV file.
// The table in main pairs a file name with a function that builds the track, and the loop below it
// builds and writes them one after another. Effects start from silence, gain decaying sines and
// filtered noise, and are scaled to a chosen peak last. Songs first draw a melody from their
// chords, then mix pad, bass, drums and melody into a loop. Noise and filters keep state between
// calls, but no track shares them with another, so the order of the table does not change the
// sound.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double Next() {  // uniform in [-1, 1)
        // Unsigned overflow wraps at 2^32, which serves as the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones in a generator of this kind. The 24 left run
        // from 0 to 2^24 - 1, so dividing by 2^23 gives 0 up to just under 2, and the subtraction
        // centres that on zero.
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
};

using Track = std::vector<double>;

// The length is cut down to whole samples: 0.5 s gives 11025.
Track Blank(double seconds) { return Track(static_cast<size_t>(seconds * kRate), 0.0); }

// One-pole low-pass: a cheap way to colour noise.
struct LowPass {
    double a, y = 0;
    // The cutoff becomes the share of the gap to the input that the output closes at each sample.
    // At 300 Hz it is 1 - exp(-0.0855), about 0.08, so fast swings are mostly lost; a higher
    // cutoff moves it towards 1.
    explicit LowPass(double cutoffHz) : a(1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate)) {}
    // The output is also the filter's memory, so one instance must serve one signal, fed in sample
    // order.
    double operator()(double x) { return y += a * (x - y); }
};

// Scales by the largest absolute sample, so only the ratios between the gains used earlier matter:
// a track peaking at 2.5 with a target of 0.9 is multiplied by 0.36. A silent track is left as it
// is, which avoids a division by zero.
void Normalise(Track& t, double peak) {
    double m = 0;
    for (double s : t) m = std::max(m, std::abs(s));
    if (m > 0)
        for (double& s : t) s *= peak / m;
}

bool WriteWav(const std::string& path, const Track& t) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Both helpers write the number's bytes as they lie in memory. WAV fields are little-endian,
    // so this relies on a little-endian host.
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = static_cast<uint32_t>(t.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8-byte tag and size field: the header is 44 bytes, so 36 of
    // them count, plus the samples.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    // Bytes per second, then bytes per sample frame, then bits per sample; with one 16-bit channel
    // a frame is 2 bytes. These must change together with the sample format.
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (double s : t) {
        const double c = std::clamp(s, -1.0, 1.0);
        // Scaling by 32767 keeps both ends symmetric and within int16_t. The second cast only
        // keeps the bit pattern for u16: -1.0 becomes -32767, written as 32769.
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0))));
    }
    return std::fclose(f) == 0;
}

// --- effects -----------------------------------------------------------------------------

// A shot: a crack of bright noise over a low thump, each decaying at its own pace.
Track Gunshot(uint32_t seed, double length, double crackHz, double thumpHz, double decay) {
    Track t = Blank(length);
    Noise n(seed);
    LowPass lp(crackHz), body(thumpHz * 4);
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        const double crack = lp(n.Next()) * std::exp(-s * decay);
        // Because time is also inside the bracket, the pitch heard is thumpHz * (1 - s): 70 Hz at
        // the start is 35 Hz after half a second. The glide falls towards zero only while the shot
        // is shorter than one second.
        const double thump = std::sin(2 * kPi * thumpHz * s * (1.0 - 0.5 * s)) * std::exp(-s * decay * 0.6);
        const double tail = body(n.Next()) * std::exp(-s * decay * 0.25) * 0.3;
        t[i] = crack + 0.8 * thump + tail;
    }
    Normalise(t, 0.9);
    return t;
}

// Mixes a short burst of tone and noise into the track and stops at the track's end instead of
// wrapping. The noise is passed by reference, so successive clicks continue one sequence and do
// not repeat the same grain.
void AddClick(Track& t, double at, double hz, double length, double gain, Noise& n) {
    const size_t start = static_cast<size_t>(at * kRate);
    for (size_t i = 0; i < static_cast<size_t>(length * kRate) && start + i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        t[start + i] += gain * (std::sin(2 * kPi * hz * s) * 0.6 + n.Next() * 0.4) * std::exp(-s * 60);
    }
}

Track Reload() {
    Track t = Blank(0.9);
    Noise n(7);
    AddClick(t, 0.05, 1800, 0.06, 0.8, n);  // magazine out
    AddClick(t, 0.45, 1200, 0.08, 1.0, n);  // magazine in
    AddClick(t, 0.70, 2400, 0.05, 0.9, n);  // slide
    Normalise(t, 0.8);
    return t;
}

Track Footstep(uint32_t seed) {
    Track t = Blank(0.18);
    Noise n(seed);
    LowPass lp(900);
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        t[i] = lp(n.Next()) * std::exp(-s * 35) + 0.3 * std::sin(2 * kPi * 90 * s) * std::exp(-s * 50);
    }
    Normalise(t, 0.6);
    return t;
}

// A seamless loop: every partial fits a whole number of cycles into the loop's length.
Track Engine() {
    const double length = 2.0;
    Track t = Blank(length);
    Noise n(11);
    LowPass lp(300);
    const double base = 60.0;  // 120 whole cycles a loop, its half-speed firing 60
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * base * h * s) / h;
        // Swings between 0 and 1 at 30 Hz, so the gain below moves between 0.6 and 1.0.
        const double firing = 0.5 + 0.5 * std::sin(2 * kPi * base * 0.5 * s);
        t[i] = v * (0.6 + 0.4 * firing) + 0.4 * lp(n.Next());
    }
    Normalise(t, 0.6);
    return t;
}

Track Siren() {
    const double length = 2.0;  // one rise and fall, loops
    Track t = Blank(length);
    double phase = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        const double hz = 900 + 350 * std::sin(2 * kPi * s / length);
        // Phase is summed sample by sample because the pitch moves between 550 and 1250 Hz;
        // multiplying the current pitch by the time would bend it wrongly. Over the loop the swing
        // averages out to 900 Hz, which makes 1800 whole cycles, so the end meets the start.
        phase += 2 * kPi * hz / kRate;
        t[i] = std::sin(phase) * 0.7 + 0.3 * std::sin(phase * 2);
    }
    Normalise(t, 0.6);
    return t;
}

Track Crash() {
    Track t = Blank(1.6);
    Noise n(23);
    LowPass lp(2500), low(200);
    const std::array<double, 5> ring = {317, 523, 811, 1290, 1733};
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        double metal = 0;
        // Higher partials die sooner: 317 Hz decays at about 3.8 per second, 1733 Hz at about 7.3.
        for (double hz : ring) metal += std::sin(2 * kPi * hz * s) * std::exp(-s * (3 + hz / 400));
        t[i] = lp(n.Next()) * std::exp(-s * 4) + 0.25 * metal + 0.8 * low(n.Next()) * std::exp(-s * 2);
    }
    Normalise(t, 0.9);
    return t;
}

Track Splash() {
    Track t = Blank(1.2);
    Noise n(31);
    LowPass lp(1500);
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        // Rises in a straight line over the first 1/30 s, so the splash swells in instead of
        // cracking like a shot.
        const double env = std::min(1.0, s * 30) * std::exp(-s * 3.5);
        t[i] = lp(n.Next()) * env * (0.7 + 0.3 * std::sin(2 * kPi * 7 * s));
    }
    Normalise(t, 0.7);
    return t;
}

Track UiClick() {
    Track t = Blank(0.06);
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        t[i] = std::sin(2 * kPi * 1900 * s) * std::exp(-s * 90);
    }
    Normalise(t, 0.6);
    return t;
}

Track Pickup() {
    Track t = Blank(0.5);
    Noise n(41);
    AddClick(t, 0.0, 1500, 0.08, 1.0, n);
    AddClick(t, 0.18, 900, 0.10, 0.9, n);
    for (size_t i = 0; i < t.size(); ++i) {
        const double s = static_cast<double>(i) / kRate;
        // Time is multiplied in twice, so the pitch climbs at 880 Hz per second, from 660 Hz to
        // 1100 Hz at the end.
        t[i] += 0.3 * std::sin(2 * kPi * (660 + 440 * s) * s) * std::exp(-s * 6);
    }
    Normalise(t, 0.7);
    return t;
}

// --- music -------------------------------------------------------------------------------

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Song {
    double bpm;
    std::vector<std::array<int, 3>> chords;  // one a bar, MIDI notes
    std::vector<int> melody;                 // one note an eighth; 0 rests
    double drums;                            // 0: none, 1: full kit
    double brightness;                       // 0..1: the pad's harmonics
};

void AddNote(Track& t, double at, double length, double hz, double gain, double attack, double bright) {
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t n = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < n; ++i) {
        const size_t k = (start + i) % t.size();  // wraps, so the loop joins without a seam
        const double s = static_cast<double>(i) / kRate;
        // Fades in over the attack time and out over the last 50 ms, so a note starts and ends
        // near zero and does not click.
        const double env = std::min(1.0, s / attack) * std::min(1.0, (length - s) / 0.05);
        double v = std::sin(2 * kPi * hz * s);
        v += bright * 0.5 * std::sin(4 * kPi * hz * s) + bright * 0.25 * std::sin(6 * kPi * hz * s);
        t[k] += gain * env * v;
    }
}

void AddDrum(Track& t, double at, bool kick, double gain, Noise& n) {
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t len = static_cast<size_t>((kick ? 0.25 : 0.08) * kRate);
    LowPass lp(kick ? 150 : 6000);
    for (size_t i = 0; i < len; ++i) {
        const size_t k = (start + i) % t.size();
        const double s = static_cast<double>(i) / kRate;
        // The kick starts at 140 Hz and settles towards 50 Hz as the exponential dies. Only the
        // other branch draws from the noise, so changing which hits are kicks shifts the noise of
        // later hits.
        t[k] += kick ? gain * std::sin(2 * kPi * (50 + 90 * std::exp(-s * 30)) * s) * std::exp(-s * 14)
                     : gain * 0.5 * lp(n.Next()) * std::exp(-s * 50);
    }
}

// Lays the song out in 4/4, a chord a bar. At 96 bpm a beat is 0.625 s and a bar 2.5 s, so eight
// chords make a 20 s loop. The melody must already be filled in; an empty one simply adds no
// notes.
Track Music(const Song& song, uint32_t seed) {
    const double beat = 60.0 / song.bpm;
    const double bar = beat * 4;
    Track t = Blank(bar * static_cast<double>(song.chords.size()));
    Noise n(seed);
    for (size_t c = 0; c < song.chords.size(); ++c) {
        const double at = bar * static_cast<double>(c);
        for (int note : song.chords[c]) AddNote(t, at, bar, Midi(note), 0.12, 0.3, song.brightness);
        // The bass plays the chord's first note an octave down, on the first and third beats.
        AddNote(t, at, beat * 1.8, Midi(song.chords[c][0] - 12), 0.3, 0.01, 0.2);
        AddNote(t, at + beat * 2, beat * 1.8, Midi(song.chords[c][0] - 12), 0.25, 0.01, 0.2);
        if (song.drums > 0) {
            for (int b = 0; b < 4; ++b) {
                // Kicks fall on beats 0 and 2 and noise hits on 1 and 3, with a softer noise hit
                // halfway through each beat.
                AddDrum(t, at + beat * b, b % 2 == 0, 0.5 * song.drums, n);
                AddDrum(t, at + beat * b + beat / 2, false, 0.25 * song.drums, n);
            }
        }
    }
    for (size_t i = 0; i < song.melody.size(); ++i)
        if (song.melody[i] != 0)
            AddNote(t, beat / 2 * static_cast<double>(i), beat / 2 * 0.9, Midi(song.melody[i]), 0.18, 0.01,
                    0.6);
    Normalise(t, 0.7);
    return t;
}

std::vector<int> Melody(const Song& song, uint32_t seed) {
    // Steps through the chord tones and the notes between them, a phrase a bar.
    Noise n(seed);
    std::vector<int> m;
    // Each chord yields exactly eight entries, rests included, which keeps the melody in step with
    // the bars in Music.
    for (auto& chord : song.chords) {
        for (int e = 0; e < 8; ++e) {
            const double r = n.Next();
            if (r < -0.6) {
                m.push_back(0);
                continue;
            }
            // After the rest test r lies in [-0.6, 1), so r * 7 truncates to -4..6 and abs and % 3
            // pick a chord tone, raised an octave. With r = 0.6 and the chord 57, 60, 64 that is 4
            // % 3 = 1, so 60 + 12 = 72, and an odd eighth makes it 74.
            const int tone = chord[static_cast<size_t>(std::abs(static_cast<int>(r * 7))) % 3] + 12;
            m.push_back(e % 2 == 1 && r > 0.5 ? tone + 2 : tone);
        }
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "content/sounds";
    struct Out {
        const char* name;
        std::function<Track()> make;
    };
    // Returns a builder holding its own copy of the song, so the melody is filled in there and the
    // constants below stay untouched. The lambda is mutable because it changes that copy.
    auto song = [](Song s, uint32_t seed) {
        return [s, seed]() mutable {
            s.melody = Melody(s, seed);
            return Music(s, seed);
        };
    };
    // Am F C G, and other four-bar turns; minor keys for the town at night, major for the win.
    const Song town{96,
                    {{57, 60, 64},
                     {53, 57, 60},
                     {48, 52, 55},
                     {55, 59, 62},
                     {57, 60, 64},
                     {53, 57, 60},
                     {52, 55, 59},
                     {52, 56, 59}},
                    {},
                    1.0,
                    0.5};
    const Song port{84,
                    {{50, 53, 57},
                     {46, 50, 53},
                     {48, 52, 55},
                     {45, 49, 52},
                     {50, 53, 57},
                     {46, 50, 53},
                     {43, 46, 50},
                     {45, 49, 52}},
                    {},
                    0.7,
                    0.3};
    const Song win{120, {{48, 52, 55}, {53, 57, 60}, {55, 59, 62}, {48, 52, 55}}, {}, 0.8, 0.8};
    const Song menu1{110,
                     {{52, 55, 59},
                      {48, 52, 55},
                      {55, 59, 62},
                      {50, 54, 57},
                      {52, 55, 59},
                      {48, 52, 55},
                      {50, 54, 57},
                      {47, 51, 54}},
                     {},
                     1.0,
                     0.6};
    const Song menu2{124,
                     {{45, 48, 52},
                      {43, 47, 50},
                      {41, 45, 48},
                      {43, 47, 50},
                      {45, 48, 52},
                      {43, 47, 50},
                      {41, 45, 48},
                      {40, 44, 47}},
                     {},
                     1.0,
                     0.7};
    const Song menu3{100,
                     {{53, 57, 60},
                      {55, 59, 62},
                      {52, 55, 59},
                      {57, 60, 64},
                      {53, 57, 60},
                      {55, 59, 62},
                      {48, 52, 55},
                      {48, 52, 55}},
                     {},
                     0.6,
                     0.4};
    const std::vector<Out> outs = {
        {"revolver_shot", [] { return Gunshot(1, 0.7, 4000, 70, 9); }},
        {"rifle_shot", [] { return Gunshot(2, 0.5, 6000, 90, 14); }},
        {"pistol_shot", [] { return Gunshot(3, 0.4, 5000, 110, 16); }},
        {"reload", Reload},
        {"footstep_1", [] { return Footstep(5); }},
        {"footstep_2", [] { return Footstep(6); }},
        {"car_engine", Engine},
        {"siren", Siren},
        {"crash", Crash},
        {"splash", Splash},
        {"click", UiClick},
        {"rifle_pickup", Pickup},
        {"town_theme", song(town, 101)},
        {"port_theme", song(port, 102)},
        {"completion_theme", song(win, 103)},
        {"menu_track_1", song(menu1, 104)},
        {"menu_track_2", song(menu2, 105)},
        {"menu_track_3", song(menu3, 106)},
    };
    int failed = 0;
    for (auto& o : outs) {
        const std::string path = dir + "/" + o.name + ".wav";
        // Tracks are built only here, one at a time. The folder must already exist, since fopen
        // does not create it; a failed file is counted and the rest are still tried.
        if (!WriteWav(path, o.make())) {
            std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
