/*
 * Turns a RIFF WAVE file or buffer into interleaved 16-bit samples with their channel count, rate
 * and frame count, or returns false with a reason. Both file calls go through ReadPath, which maps
 * the file or, where that fails, reads it into a buffer. Parse then walks the chunks, checks the
 * format and converts the samples. A header read runs the same checks but stops before any sample
 * is made. Parse copies what it keeps, so the bytes need to last only for the call.
 */
#include "host/audio/WavReader.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace hp {
namespace {

// Put together byte by byte, so the result depends neither on the alignment of the address nor on
// the byte order of the machine.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int16_t FromFloat(double f) {
    // Clamped first so the scaled value fits 16 bits: 1.0 gives 32767, -1.0 gives -32767, and 2.5
    // counts as 1.0.
    f = std::clamp(f, -1.0, 1.0);
    return static_cast<int16_t>(std::lround(f * 32767.0));
}

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
// What a sound of this game can be: up to 7.1 surround, telephone to studio rates.
constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMinRate = 1000, kMaxRate = 384000;

bool Parse(std::span<const uint8_t> b, WavData& out, std::string& error, bool withSamples);

bool ReadPath(const std::string& path, WavData& out, std::string& error, bool samples) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // AudioClip::Load compares this exact text to tell a file that cannot be opened from a
        // damaged one. Changed here alone, a misspelled sound name would play as silence instead
        // of failing.
        error = "cannot be read";
        return false;
    }
    // A file is mapped rather than copied: the music is megabytes, and a new process's first
    // loads spent more time copying it into fresh memory than reading its samples.
    struct stat st {};
    // Empty files and pipes cannot be mapped this way and take the buffered route below.
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const size_t n = static_cast<size_t>(st.st_size);
        void* map = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fileno(f), 0);
        if (map != MAP_FAILED) {
            // A mapping outlives the closing of its file.
            std::fclose(f);
            const bool ok =
                Parse(std::span<const uint8_t>(static_cast<const uint8_t*>(map), n), out, error, samples);
            munmap(map, n);
            return ok;
        }
    }
    // Otherwise the whole file in one buffer of its size, left unfilled until read.
    long size = -1;
    // Where seeking fails, size stays -1, room starts at 0 and the loop below grows the buffer as
    // bytes arrive.
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::rewind(f);
    std::unique_ptr<uint8_t[]> bytes;
    size_t have = 0, room = size > 0 ? static_cast<size_t>(size) : 0;
    if (room > 0) bytes.reset(new uint8_t[room]);
    while (true) {
        if (have < room) {
            const size_t got = std::fread(bytes.get() + have, 1, room - have, f);
            have += got;
            // The file ended early or could not be read further; what came so far is parsed.
            if (got == 0) break;
            continue;
        }
        // Full: longer than it said (or of no stated size) only if a byte follows.
        const int next = std::fgetc(f);
        if (next == EOF) break;
        // Doubling keeps the number of copies low: room goes from 0 to 65536, or from 100000 to
        // 200000.
        const size_t more = std::max<size_t>(room * 2, 65536);
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[more]);
        if (have > 0) std::memcpy(bigger.get(), bytes.get(), have);
        bytes = std::move(bigger);
        room = more;
        bytes[have++] = static_cast<uint8_t>(next);
    }
    std::fclose(f);
    return Parse(std::span<const uint8_t>(bytes.get(), have), out, error, samples);
}

}  // namespace

bool WavReader::ReadFile(const std::string& path, WavData& out, std::string& error) {
    return ReadPath(path, out, error, true);
}

bool WavReader::ReadFileHeader(const std::string& path, WavData& out, std::string& error) {
    return ReadPath(path, out, error, false);
}

bool WavReader::Read(const std::vector<uint8_t>& b, WavData& out, std::string& error) {
    return Read(std::span<const uint8_t>(b.data(), b.size()), out, error);
}

bool WavReader::Read(std::span<const uint8_t> b, WavData& out, std::string& error) {
    return Parse(b, out, error, true);
}

namespace {

bool Parse(std::span<const uint8_t> b, WavData& out, std::string& error, bool withSamples) {
    // The length field at bytes 4 to 7 is not looked at; the real size of the buffer sets the
    // limits.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    bool haveFmt = false;
    size_t pos = 12;
    // Each turn needs a whole 8-byte chunk header, so avail below cannot wrap under zero. Format
    // and data may come in either order, a repeated one replaces the earlier, and unknown chunks
    // are skipped.
    while (pos + 8 <= b.size()) {
        const uint8_t* h = b.data() + pos;
        const size_t size = U32(h + 4);
        const size_t body = pos + 8;
        const size_t avail = b.size() - body;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) {
                error = "its format chunk is too short";
                return false;
            }
            const uint8_t* f = b.data() + body;
            format = U16(f);
            channels = U16(f + 2);
            rate = U32(f + 4);
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            // The extensible form keeps the actual sample format at byte 24 of the chunk, so 26
            // bytes must be there before it is read.
            if (format == kExtensible && size >= 40 && avail >= 26) format = U16(f + 24);
            haveFmt = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            data = b.data() + body;
            // A truncated file keeps what it has.
            dataSize = std::min(size, avail);
        }
        // Chunks are padded to an even size.
        pos = body + size + (size & 1);
        // A chunk claiming more than the whole buffer has to be the last. Leaving here also keeps
        // a pos that wrapped around, where size_t has 32 bits, from being used.
        if (size > b.size()) break;
    }
    if (!haveFmt) {
        error = "it has no format chunk";
        return false;
    }
    if (!data) {
        error = "it has no data chunk";
        return false;
    }
    if (channels == 0 || channels > kMaxChannels) {
        error = "its format gives " + std::to_string(channels) + " channels, expected 1 to " +
                std::to_string(kMaxChannels);
        return false;
    }
    if (rate < kMinRate || rate > kMaxRate) {
        error = "its sample rate is " + std::to_string(rate) + " Hz, expected " + std::to_string(kMinRate) +
                " to " + std::to_string(kMaxRate);
        return false;
    }
    const bool pcm = format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == kFloat && (bits == 32 || bits == 64);
    if (!pcm && !flt) {
        error = "its samples are neither PCM of 8, 16, 24 or 32 bits nor float of 32 or 64 bits";
        return false;
    }
    // The checks above leave at least one channel and one byte a sample, so a block alignment that
    // matches is not 0 and can divide the data size below.
    const size_t bytesPer = bits / 8;
    // A frame is one sample of each channel; a block of another size would read between frames
    // or past the data.
    if (blockAlign != bytesPer * channels) {
        error = "its block alignment is " + std::to_string(blockAlign) + ", expected " +
                std::to_string(bytesPer * channels) + " (" + std::to_string(channels) + " channels of " +
                std::to_string(bits) + " bits)";
        return false;
    }
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2
    // frames.
    const size_t frames = dataSize / blockAlign;
    out.channels = channels;
    out.sampleRate = static_cast<int>(rate);
    out.frames = frames;
    // After a header read the samples are empty, even if out held some before.
    out.samples.clear();
    if (!withSamples) return true;
    out.samples.resize(frames * channels);
    // The game's own sounds are 16-bit PCM: little-endian as this machine's samples are, copied whole.
    if (pcm && bits == 16 && std::endian::native == std::endian::little) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!out.samples.empty()) std::memcpy(out.samples.data(), data, out.samples.size() * sizeof(int16_t));
        return true;
    }
    size_t k = 0;
    for (size_t fr = 0; fr < frames; ++fr) {
        const uint8_t* s = data + fr * blockAlign;
        for (size_t c = 0; c < channels; ++c, s += bytesPer) {
            int16_t v = 0;
            if (pcm) {
                switch (bits) {
                    case 8:
                        // 8-bit samples are unsigned around 128: 128 becomes 0, 0 becomes -32768
                        // and 255 becomes 32512.
                        v = static_cast<int16_t>((static_cast<int>(s[0]) - 128) << 8);
                        break;
                    case 16:
                        v = static_cast<int16_t>(U16(s));
                        break;
                    case 24:
                        // The low byte comes first and is skipped, keeping the top 16 bits:
                        // 0x123456 becomes 0x1234. The 32-bit case skips two bytes likewise.
                        v = static_cast<int16_t>(U16(s + 1));
                        break;
                    case 32:
                        v = static_cast<int16_t>(U16(s + 2));
                        break;
                }
            } else if (bits == 32) {
                float f;
                uint32_t u = U32(s);
                // The bits are copied rather than read through a cast pointer, which would break
                // the aliasing rules.
                std::memcpy(&f, &u, 4);
                v = FromFloat(f);
            } else {
                uint64_t u = static_cast<uint64_t>(U32(s)) | (static_cast<uint64_t>(U32(s + 4)) << 32);
                double d;
                std::memcpy(&d, &u, 8);
                v = FromFloat(d);
            }
            out.samples[k++] = v;
        }
    }
    return true;
}

}  // namespace
}  // namespace hp
