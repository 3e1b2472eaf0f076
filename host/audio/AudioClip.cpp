#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include "host/audio/WavReader.h"
#include "host/scene/ContentCache.h"
#include "host/scene/Runtime.h"
#include "platform/Audio.h"
#include "platform/Device.h"

namespace hp {

struct AudioClip::Data {
    std::string name;
    int channels = 1;
    int frequency = 44100;
    size_t frames = 0;
    float length = 0;
    // A sound file's samples are read when first asked for: only a sound card plays them, and a
    // headless run would read megabytes of music for nothing. Its header was checked at load.
    std::string file;
    // A made clip's samples are made when first asked for, for the same reason.
    std::function<void(std::vector<int16_t>&)> make;
    mutable std::once_flag read;
    mutable std::vector<int16_t> samples;
};

namespace {

const std::string kNoName;
const std::vector<int16_t> kNoSamples;

bool ValidName(std::string_view n) {
    return !n.empty() && n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos && n.front() != '.';
}

// Clips are assets: loaded once per file for the whole run.
std::map<std::string, AudioClip, std::less<>>& Cache() {
    static std::map<std::string, AudioClip, std::less<>> c;
    return c;
}

// Clips made from settings are made once per run: a scene's music is an eight-second tone that
// every load of the scene would otherwise synthesise again.
struct MadeKey {
    std::string name;
    float frequency, seconds, amplitude;
    int sampleRate;
    auto operator<=>(const MadeKey&) const =
        default;  // NOLINT(modernize-use-nullptr): misreads the defaulted <=>
};

AudioClip Made(MadeKey key, AudioClip (*make)(const MadeKey&)) {
    static std::mutex m;
    static std::map<MadeKey, AudioClip> made;
    std::lock_guard l(m);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, make(key)).first;
    return it->second;
}

size_t MadeFrames(float seconds, int sampleRate) {
    return seconds > 0 ? static_cast<size_t>(std::lround(static_cast<double>(seconds) * sampleRate)) : 0;
}

void ToneSamples(float frequency, float amplitude, int sampleRate, std::vector<int16_t>& s) {
    const size_t n = s.size();
    const double a = std::clamp(static_cast<double>(amplitude), 0.0, 1.0) * 32767.0;
    // A turning phasor instead of a sine a sample, set exactly at the start of every block so no
    // error builds up.
    const double step = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    const double cs = std::cos(step), sn = std::sin(step);
    constexpr size_t kBlock = 1024;
    for (size_t b = 0; b < n; b += kBlock) {
        const double phase = std::fmod(step * static_cast<double>(b), 2.0 * 3.14159265358979323846);
        double re = std::cos(phase), im = std::sin(phase);
        for (size_t i = b, end = std::min(n, b + kBlock); i < end; ++i) {
            s[i] = static_cast<int16_t>(std::lround(a * im));
            const double r = re * cs - im * sn;
            im = re * sn + im * cs;
            re = r;
        }
    }
}

}  // namespace

AudioClip AudioClip::FromSamples(std::string name, std::vector<int16_t> samples, int channels,
                                 int frequency) {
    auto d = std::make_shared<Data>();
    d->name = std::move(name);
    d->channels = channels > 0 ? channels : 1;
    d->frequency = frequency > 0 ? frequency : 44100;
    d->samples = std::move(samples);
    d->frames = d->samples.size() / static_cast<size_t>(d->channels);  // whole frames only
    d->length = static_cast<float>(static_cast<double>(d->frames) / d->frequency);
    AudioClip c;
    c._d = std::move(d);
    return c;
}

// A mono clip of `frames` samples at `sampleRate`, filled by `fill` when first played.
AudioClip AudioClip::Deferred(std::string name, size_t frames, int sampleRate,
                              std::function<void(std::vector<int16_t>&)> fill) {
    auto d = std::make_shared<Data>();
    d->name = std::move(name);
    d->frequency = sampleRate > 0 ? sampleRate : 44100;
    d->frames = frames;
    d->length = static_cast<float>(static_cast<double>(d->frames) / d->frequency);
    d->make = [frames, fill = std::move(fill)](std::vector<int16_t>& s) {
        s.assign(frames, 0);
        if (fill) fill(s);
    };
    AudioClip c;
    c._d = std::move(d);
    return c;
}

AudioClip AudioClip::Tone(std::string name, float frequency, float seconds, float amplitude, int sampleRate) {
    return Made({std::move(name), frequency, seconds, amplitude, sampleRate}, [](const MadeKey& k) {
        return AudioClip::Deferred(k.name, MadeFrames(k.seconds, k.sampleRate), k.sampleRate,
                                   [f = k.frequency, a = k.amplitude,
                                    r = k.sampleRate](std::vector<int16_t>& s) { ToneSamples(f, a, r, s); });
    });
}

AudioClip AudioClip::Silence(std::string name, float seconds, int sampleRate) {
    return Made({std::move(name), 0, seconds, 0, sampleRate}, [](const MadeKey& k) {
        return AudioClip::Deferred(k.name, MadeFrames(k.seconds, k.sampleRate), k.sampleRate, nullptr);
    });
}

namespace {
// What a damaged sound file plays instead: a short silence.
constexpr float kDamagedSeconds = 0.1f;
}  // namespace

AudioClip AudioClip::Load(std::string_view name, std::string* error) {
    auto fail = [&](std::string e) {
        if (error) *error = std::move(e);
        return AudioClip{};
    };
    if (!ValidName(name)) return fail("the name of a sound in content/sounds, without paths or \"..\"");
    std::string stem(name);
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".wav") == 0) stem.resize(stem.size() - 4);
    Runtime* rt = Runtime::Current();
    const std::string dir = (rt ? rt->Options().contentDir : std::string(".")) + "/sounds";
    const std::string file = dir + "/" + stem + ".wav";
    ContentCache::NoteAsset(file);
    auto& cache = Cache();
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    WavData w;
    std::string why;
    if (!WavReader::ReadFileHeader(file, w, why)) {
        if (why == "cannot be read")
            return fail("the name of a sound in " + dir + " (no file " + stem + ".wav)");
        // A damaged sound is no reason to refuse the scene: it is silent, said once.
        Debug::LogError("Sound " + file + " is not usable (" + why + "); it plays as silence");
        AudioClip silent = Silence(stem, kDamagedSeconds);
        cache.emplace(file, silent);
        return silent;
    }
    auto d = std::make_shared<Data>();
    d->name = stem;
    d->channels = w.channels;
    d->frequency = w.sampleRate;
    d->frames = w.frames;
    d->length = static_cast<float>(static_cast<double>(d->frames) / d->frequency);
    d->file = file;
    AudioClip c;
    c._d = std::move(d);
    cache.emplace(file, c);
    return c;
}

namespace {
void ReadSamples(const std::string& file, int channels, int frequency, size_t frames,
                 std::vector<int16_t>& out) {
    WavData w;
    std::string why;
    if (WavReader::ReadFile(file, w, why) && w.channels == channels && w.sampleRate == frequency &&
        w.frames == frames) {
        out = std::move(w.samples);
        return;
    }
    // The file is not what it was at load: its length stands, in silence.
    if (why.empty()) why = "it changed since it was loaded";
    Debug::LogError("Sound " + file + " is not usable (" + why + "); it plays as silence");
    out.assign(frames * static_cast<size_t>(channels), 0);
}
}  // namespace

const std::string& AudioClip::Name() const { return _d ? _d->name : kNoName; }
float AudioClip::Length() const { return _d ? _d->length : 0.0f; }
int AudioClip::Channels() const { return _d ? _d->channels : 0; }
int AudioClip::Frequency() const { return _d ? _d->frequency : 0; }
int AudioClip::SampleFrames() const { return _d ? static_cast<int>(_d->frames) : 0; }
const std::vector<int16_t>& AudioClip::Samples() const {
    if (!_d) return kNoSamples;
    if (!_d->file.empty())
        std::call_once(_d->read, [d = _d.get()] {
            ReadSamples(d->file, d->channels, d->frequency, d->frames, d->samples);
        });
    else if (_d->make)
        std::call_once(_d->read, [d = _d.get()] { d->make(d->samples); });
    return _d->samples;
}

bool FieldCodec<AudioClip>::Read(const FieldValue& v, AudioClip& out, FieldError& err) {
    using K = FieldValue::Kind;
    if (v.kind == K::Null) {
        out = AudioClip{};
        return true;
    }
    if (v.kind == K::String) {
        std::string e;
        out = AudioClip::Load(v.text, &e);
        if (!out) err.expected = e;
        return static_cast<bool>(out);
    }
    if (v.kind != K::Object) return false;
    const FieldValue* tone = v.Member("tone");
    const FieldValue* silence = v.Member("silence");
    const FieldValue* length = v.Member("length");
    const FieldValue* name = v.Member("name");
    for (auto& [k, m] : v.members) {
        if (k != "tone" && k != "silence" && k != "length" && k != "name") {
            err.subPath = "/" + k;
            err.expected = "one of tone, length, silence, name";
            return false;
        }
    }
    if (name && name->kind != K::String) {
        err.subPath = "/name";
        err.expected = "a text";
        return false;
    }
    // Lengths stay below an hour and tones within hearing, so a made clip never exhausts memory.
    auto positive = [&](const FieldValue* f, const char* key) {
        const double hi = std::string_view(key) == "tone" ? 20000.0 : 3600.0;
        if (f && f->kind == K::Number && f->number > 0 && f->number <= hi) return true;
        err.subPath = std::string("/") + key;
        err.expected = "a number above 0 and up to " + std::to_string(static_cast<int>(hi));
        return false;
    };
    if (tone && !silence) {
        if (!positive(tone, "tone") || !positive(length, "length")) return false;
        out = AudioClip::Tone(name ? name->text : "tone", static_cast<float>(tone->number),
                              static_cast<float>(length->number));
        return true;
    }
    if (silence && !tone && !length) {
        if (!positive(silence, "silence")) return false;
        out = AudioClip::Silence(name ? name->text : "silence", static_cast<float>(silence->number));
        return true;
    }
    err.expected = "either {\"tone\": Hz, \"length\": seconds} or {\"silence\": seconds}";
    return false;
}

}  // namespace hp
