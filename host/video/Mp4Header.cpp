/*
 * Checks an MP4 file against a narrow set of rules and takes the clip's length, size and frame
 * rate from it. Both ReadMp4Header overloads give ReadTop a way to fetch bytes; it walks the
 * top-level boxes, notes where the media data lies and loads the moov box into memory. ReadMoov
 * runs only after that walk, since an mdat box may follow the moov and its range is needed to
 * check the samples. ReadTrack gathers raw values into a Track, ReadMoov judges them, and info is
 * written only once every check has passed.
 */
#include "host/video/Mp4Header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace hp {
namespace {

// A movie header bigger than this is not one of ours.
constexpr uint64_t kMaxMoov = 4u << 20;

// MP4 numbers are big-endian: bytes 00 00 01 02 give 258. Each byte is widened to unsigned before
// its shift, as a top byte of 0x80 or more would not fit a signed int shifted by 24. The caller
// makes sure that four bytes are there.
uint32_t U32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint64_t U64(const uint8_t* p) { return (uint64_t{U32(p)} << 32) | U32(p + 4); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// A box inside a byte range: its type and its body.
struct Box {
    const uint8_t* type = nullptr;
    const uint8_t* body = nullptr;
    size_t size = 0;
};

// Walks the boxes of [p, p + n); false when one does not fit.
template <class F>
bool EachBox(const uint8_t* p, size_t n, F&& f) {
    size_t at = 0;
    while (at < n) {
        if (n - at < 8) return false;
        // A box's size counts its own header. The value 1 means that a 64-bit size follows the
        // type, and 0 means that the box runs to the end of the range.
        uint64_t size = U32(p + at);
        size_t header = 8;
        if (size == 1) {
            if (n - at < 16) return false;
            size = U64(p + at + 8);
            header = 16;
        } else if (size == 0) {
            size = n - at;
        }
        // Comparing with n - at cannot wrap, as at + size could for a huge 64-bit size. The lower
        // bound keeps the body size from going negative and makes each step advance by at least 8
        // bytes.
        if (size < header || size > n - at) return false;
        // A callback that returns false stops the walk, and the caller sees the same result as for
        // a malformed box.
        if (!f(Box{p + at + 4, p + at + header, static_cast<size_t>(size) - header})) return false;
        at += static_cast<size_t>(size);
    }
    return true;
}

// The single child of `parent` of this type; none when absent or repeated (or malformed).
bool Child(const Box& parent, const char* type, Box& out, bool& found) {
    found = false;
    // An absent child still returns true, with found false, so callers can treat a box as
    // optional. The walk goes on after a match, which is how a second box of the type is noticed
    // and refused.
    return EachBox(parent.body, parent.size, [&](const Box& b) {
        if (!Is(b.type, type)) return true;
        if (found) return false;
        found = true;
        out = b;
        return true;
    });
}

bool Need(const Box& parent, const char* type, Box& out) {
    bool found = false;
    return Child(parent, type, out, found) && found;
}

// Values as the file states them, for one track. ReadTrack fills them without judging most of
// them, and for a track that is not video it leaves the rest at their defaults.
struct Track {
    bool video = false;
    bool enabled = false;
    uint32_t tkhdWidth = 0, tkhdHeight = 0;  // 16.16
    bool hasEdit = false;
    uint64_t editDuration = 0;  // in the movie's time scale
    int64_t editMediaTime = 0;
    uint32_t editRate = 0;  // 16.16
    uint32_t timeScale = 0;
    uint64_t duration = 0;  // in the track's time scale
    bool avc = false;
    int width = 0, height = 0;
    uint32_t sttsEntries = 0, sttsCount = 0, sttsDelta = 0;
    uint32_t samples = 0;
    bool samplesInData = false;  // every sample lies whole in the file's media data
};

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;  // [from, to) of each mdat's body

bool InData(const Ranges& data, uint64_t at, uint64_t size) {
    // A sample must lie within a single range. For [100, 200), a sample at 190 passes with 10
    // bytes and fails with 11; testing at <= to first keeps to - at from wrapping.
    for (const auto& [from, to] : data)
        if (at >= from && at <= to && size <= to - at) return true;
    return false;
}

// Walks the sample table (sizes, samples per chunk, chunk offsets) as the decoder builds its
// index: each sample must be where the file has media data, and the table must add up.
bool SamplesInData(const Box& stbl, uint32_t samples, const Ranges& data) {
    Box stsz, stsc, stco;
    bool wide = false, found = false;
    if (!Need(stbl, "stsz", stsz) || !Need(stbl, "stsc", stsc)) return false;
    if (!Child(stbl, "stco", stco, found)) return false;
    if (!found) {
        if (!Need(stbl, "co64", stco)) return false;
        wide = true;
    } else {
        Box co64;
        // Chunk offsets come as 32-bit stco or 64-bit co64; a table that has both is refused as
        // ambiguous.
        if (!Child(stbl, "co64", co64, found) || found) return false;
    }
    if (stsz.size < 12 || stsc.size < 8 || stco.size < 8) return false;
    const uint32_t fixedSize = U32(stsz.body + 4);
    // The tables must have exactly the length their counts imply, which keeps the indexed reads
    // below inside the bodies. The products are taken in 64 bits so that a huge count cannot wrap
    // into a matching length.
    if (fixedSize == 0 && stsz.size != 12 + uint64_t{samples} * 4) return false;
    if (fixedSize != 0 && stsz.size != 12) return false;
    const uint32_t runs = U32(stsc.body + 4);
    const uint32_t chunks = U32(stco.body + 4);
    if (runs == 0 || stsc.size != 8 + uint64_t{runs} * 12) return false;
    if (chunks == 0 || stco.size != 8 + uint64_t{chunks} * (wide ? 8 : 4)) return false;
    uint64_t sample = 0;
    for (uint32_t r = 0; r < runs; ++r) {
        const uint8_t* e = stsc.body + 8 + size_t{r} * 12;
        const uint32_t first = U32(e), perChunk = U32(e + 4), description = U32(e + 8);
        // Chunk numbers start at 1, and a run lasts until the next run's first chunk. With 5
        // chunks and runs starting at 1 and 4, the first covers chunks 1 to 3 and the last, with
        // next = 6, covers 4 and 5. At 2 and 1 samples per chunk that makes 8 samples.
        const uint32_t next = r + 1 < runs ? U32(e + 12) : chunks + 1;
        if ((r == 0 && first != 1) || next <= first || next > chunks + 1 || perChunk == 0 || description != 1)
            return false;
        for (uint32_t c = first; c < next; ++c) {
            const uint8_t* o = stco.body + 8 + size_t{c - 1} * (wide ? 8 : 4);
            uint64_t at = wide ? U64(o) : U32(o);
            for (uint32_t k = 0; k < perChunk; ++k, ++sample) {
                // Tested before the size is read, because the size table holds just this many
                // entries.
                if (sample >= samples) return false;
                const uint64_t size = fixedSize ? fixedSize : U32(stsz.body + 12 + sample * 4);
                if (size == 0 || size > 0x3fffffff || !InData(data, at, size)) return false;
                // Samples of a chunk lie back to back, so only the chunk's start is stored.
                at += size;
            }
        }
    }
    // Too many samples failed inside the loop; this catches too few.
    return sample == samples;
}

// False refuses the whole file, while true with t.video unset means a track to be passed over.
bool ReadTrack(const Box& trak, const Ranges& data, Track& t) {
    Box mdia, hdlr;
    if (!Need(trak, "mdia", mdia) || !Need(mdia, "hdlr", hdlr) || hdlr.size < 12) return false;
    t.video = Is(hdlr.body + 8, "vide");
    if (!t.video) return true;  // sound and others play no part in the clock

    Box tkhd;
    if (!Need(trak, "tkhd", tkhd) || tkhd.size < 4) return false;
    const uint8_t v = tkhd.body[0];
    // Version 1 stores two times and a duration in 8 bytes instead of 4, which moves the later
    // fields by 12, from 76 to 88. Zero marks an unknown version.
    const size_t dims = v == 1 ? 88 : v == 0 ? 76 : 0;  // width, height after the matrix
    if (dims == 0 || tkhd.size < dims + 8) return false;
    // The lowest bit of the flags says that the track is enabled.
    t.enabled = (tkhd.body[3] & 1) != 0;
    t.tkhdWidth = U32(tkhd.body + dims);
    t.tkhdHeight = U32(tkhd.body + dims + 4);

    Box edts, elst;
    bool found = false;
    if (!Child(trak, "edts", edts, found)) return false;
    if (found) {
        if (!Need(edts, "elst", elst) || elst.size < 8) return false;
        const uint8_t ev = elst.body[0];
        const size_t entry = ev == 1 ? 20 : ev == 0 ? 12 : 0;
        // Exactly one entry is accepted, and its length must match the version.
        if (entry == 0 || U32(elst.body + 4) != 1 || elst.size != 8 + entry) return false;
        const uint8_t* e = elst.body + 8;
        t.hasEdit = true;
        if (ev == 1) {
            t.editDuration = U64(e);
            t.editMediaTime = static_cast<int64_t>(U64(e + 8));
            t.editRate = U32(e + 16);
        } else {
            t.editDuration = U32(e);
            // Going through int32_t keeps the sign: 0xffffffff becomes -1, which ReadMoov refuses,
            // and not a large positive offset.
            t.editMediaTime = static_cast<int32_t>(U32(e + 4));
            t.editRate = U32(e + 8);
        }
    }

    Box mdhd;
    if (!Need(mdia, "mdhd", mdhd) || mdhd.size < 4) return false;
    if (mdhd.body[0] == 1) {
        if (mdhd.size < 32) return false;
        t.timeScale = U32(mdhd.body + 20);
        t.duration = U64(mdhd.body + 24);
    } else if (mdhd.body[0] == 0) {
        if (mdhd.size < 20) return false;
        t.timeScale = U32(mdhd.body + 12);
        t.duration = U32(mdhd.body + 16);
    } else {
        return false;
    }

    Box minf, stbl, stsd, stts, stsz;
    if (!Need(mdia, "minf", minf) || !Need(minf, "stbl", stbl) || !Need(stbl, "stsd", stsd) ||
        !Need(stbl, "stts", stts) || !Need(stbl, "stsz", stsz))
        return false;
    // One sample description, H.264, with the picture's size at its fixed place.
    if (stsd.size < 8 || U32(stsd.body + 4) != 1) return false;
    bool entryRead = false;
    // The entries follow 8 bytes of version, flags and count and are boxes themselves. A second
    // entry stops the walk even if the count said one, and 28 bytes are enough for the two 16-bit
    // sizes at 24 and 26.
    if (!EachBox(stsd.body + 8, stsd.size - 8,
                 [&](const Box& b) {
                     if (entryRead || b.size < 28) return false;
                     entryRead = true;
                     // Another codec is only recorded here; ReadMoov turns it down.
                     t.avc = Is(b.type, "avc1");
                     t.width = U16(b.body + 24);
                     t.height = U16(b.body + 26);
                     return true;
                 }) ||
        !entryRead)
        return false;
    if (stts.size < 8) return false;
    t.sttsEntries = U32(stts.body + 4);
    // A single entry gives every sample the same duration, which is what makes the frame rate
    // constant.
    if (t.sttsEntries != 1 || stts.size != 16) return false;
    t.sttsCount = U32(stts.body + 8);
    t.sttsDelta = U32(stts.body + 12);
    if (stsz.size < 12) return false;
    t.samples = U32(stsz.body + 8);
    t.samplesInData = SamplesInData(stbl, t.samples, data);
    return true;
}

bool ReadMoov(const uint8_t* p, size_t n, const Ranges& data, VideoInfo& info) {
    // Wrapping the bytes as a Box lets Need search them; the null type is not read, since only the
    // parent's body and size are used.
    const Box moov{nullptr, p, n};
    Box mvhd;
    if (!Need(moov, "mvhd", mvhd) || mvhd.size < 4) return false;
    uint32_t movieScale = 0;
    if (mvhd.body[0] == 1) {
        if (mvhd.size < 24) return false;
        movieScale = U32(mvhd.body + 20);
    } else if (mvhd.body[0] == 0) {
        if (mvhd.size < 16) return false;
        movieScale = U32(mvhd.body + 12);
    } else {
        return false;
    }
    Track video;
    int videos = 0;
    bool fragmented = false;
    if (!EachBox(p, n, [&](const Box& b) {
            // An mvex box announces fragments, whose samples would not be in the tables read here.
            if (Is(b.type, "mvex")) fragmented = true;
            if (!Is(b.type, "trak")) return true;
            Track t;
            if (!ReadTrack(b, data, t)) return false;
            if (t.video) {
                video = t;
                ++videos;
            }
            return true;
        }))
        return false;
    // Video tracks are counted whether enabled or not, so a second one leads to refusal.
    if (fragmented || videos != 1) return false;
    const Track& t = video;
    constexpr uint32_t kMaxScale = 0x7fffffff;
    if (!t.enabled || !t.avc || !t.samplesInData || t.width <= 0 || t.height <= 0) return false;
    // The shown size is the coded one: no aspect or scaling for the decoder to apply.
    if (t.tkhdWidth != static_cast<uint32_t>(t.width) << 16 || t.tkhdHeight != static_cast<uint32_t>(t.height)
                                                                                   << 16)
        return false;
    if (movieScale == 0 || movieScale > kMaxScale || t.timeScale == 0 || t.timeScale > kMaxScale)
        return false;
    // A constant frame rate whose frames fill the track's stated length exactly.
    if (t.samples == 0 || t.sttsCount != t.samples || t.sttsDelta == 0 || t.duration == 0 ||
        t.duration > (uint64_t{1} << 40) || uint64_t{t.sttsCount} * t.sttsDelta != t.duration)
        return false;
    // At most one edit, at normal speed, over the whole track (a start offset for reordered
    // frames is fine: it moves the first picture to zero, not the length).
    if (t.hasEdit) {
        // Cross-multiplying compares the two lengths exactly, without rounding. An edit of 2000 at
        // movie scale 1000 and a track of 25600 at scale 12800 both give 25,600,000, two seconds
        // each. Products can reach 71 bits, hence the 128-bit type.
        if (t.editRate != 0x10000 || t.editMediaTime < 0 || t.editDuration > (uint64_t{1} << 40) ||
            static_cast<unsigned __int128>(t.editDuration) * t.timeScale !=
                static_cast<unsigned __int128>(t.duration) * movieScale)
            return false;
    }
    // In the decoder's own arithmetic: duration × (1 / time scale), rate = scale / delta.
    info.length = static_cast<double>(t.duration) * (1.0 / static_cast<double>(t.timeScale));
    info.width = t.width;
    info.height = t.height;
    // A time scale of 12800 with 512 units per frame gives 25 frames per second.
    info.frameRate = static_cast<double>(t.timeScale) / static_cast<double>(t.sttsDelta);
    info.frameCount = t.samples;
    return true;
}

// The file's top-level boxes: an ftyp first (what makes it MP4 to the decoder too), one moov,
// no fragments.
template <class Read>
bool ReadTop(uint64_t size, Read&& read, VideoInfo& info) {
    uint64_t at = 0;
    bool first = true, haveMoov = false;
    std::vector<uint8_t> moov;
    Ranges data;
    while (at < size) {
        uint8_t h[16];
        // Only 8 bytes are fetched at first, as a short last box may have no more; the long form
        // asks for the other 8.
        if (size - at < 8 || !read(at, h, 8)) return false;
        uint64_t box = U32(h);
        uint64_t header = 8;
        if (box == 1) {
            if (size - at < 16 || !read(at + 8, h + 8, 8)) return false;
            box = U64(h + 8);
            header = 16;
        } else if (box == 0) {
            box = size - at;
        }
        if (box < header || box > size - at) return false;
        if (first && !Is(h + 4, "ftyp")) return false;
        first = false;
        if (Is(h + 4, "moof")) return false;
        if (Is(h + 4, "moov")) {
            // The limit is tested before the resize, so a size claimed by the file cannot demand a
            // huge buffer.
            if (haveMoov || box - header > kMaxMoov) return false;
            haveMoov = true;
            moov.resize(static_cast<size_t>(box - header));
            if (!moov.empty() && !read(at + header, moov.data(), moov.size())) return false;
        }
        // Ranges are kept as offsets from the start of the file, the same base that the chunk
        // offsets use.
        if (Is(h + 4, "mdat")) data.emplace_back(at + header, at + box);
        at += box;
    }
    return haveMoov && ReadMoov(moov.data(), moov.size(), data, info);
}

}  // namespace

bool ReadMp4Header(const unsigned char* data, size_t size, VideoInfo& info) {
    return ReadTop(
        size,
        [&](uint64_t at, void* dst, size_t n) {
            // No bounds check is needed here, because ReadTop compares each request with the size
            // first.
            std::memcpy(dst, data + at, n);
            return true;
        },
        info);
}

bool ReadMp4Header(const std::string& path, VideoInfo& info) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        // ftell gives -1 on failure, so this test covers both that and an empty file.
        ok = end > 0 && ReadTop(
                            static_cast<uint64_t>(end),
                            [&](uint64_t at, void* dst, size_t n) {
                                // Each read seeks to its own offset, since ReadTop skips over
                                // bodies; a short read counts as failure.
                                return std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
                                       std::fread(dst, 1, n, f) == n;
                            },
                            info);
    }
    std::fclose(f);
    return ok;
}

}  // namespace hp
