// The small MP4 header reader of headless runs: where it answers, it answers exactly what the
// decoder says (a cutscene's clock must not move), and it leaves everything else to the decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/video/FfmpegDecoder.h"
#include "host/video/Mp4Header.h"

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where a box of this type starts (its size field), searched as bytes.
size_t Find(const std::vector<unsigned char>& b, const char* type) {
    for (size_t i = 4; i + 4 <= b.size(); ++i)
        if (std::equal(type, type + 4, b.begin() + static_cast<std::ptrdiff_t>(i))) return i - 4;
    return std::string::npos;
}

void ExpectSame(const hp::VideoInfo& got, const hp::VideoInfo& want) {
    EXPECT_EQ(got.length, want.length);  // bit for bit: the cutscene's timing hangs on it
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.frameRate, want.frameRate);
    EXPECT_EQ(got.frameCount, want.frameCount);
}

const char* const kClips[] = {"briefing", "helicopter"};

TEST(Mp4Header, ShippedClipsReadAsTheDecoderReadsThem) {
    for (const char* clip : kClips) {
        SCOPED_TRACE(clip);
        const std::string path = std::string(HP_CONTENT_DIR) + "/videos/" + clip + ".mp4";
        hp::VideoInfo mine, decoder;
        std::string error;
        ASSERT_TRUE(hp::FfmpegDecoder::Probe(path, decoder, error)) << error;
        ASSERT_TRUE(hp::ReadMp4Header(path, mine));
        ExpectSame(mine, decoder);
        const auto bytes = ReadFile(path);
        hp::VideoInfo fromBytes;
        ASSERT_TRUE(hp::ReadMp4Header(bytes.data(), bytes.size(), fromBytes));
        ExpectSame(fromBytes, decoder);
    }
}

TEST(Mp4Header, OtherFilesAreLeftToTheDecoder) {
    hp::VideoInfo info;
    info.length = 7;
    EXPECT_FALSE(hp::ReadMp4Header("/nonexistent/clip.mp4", info));
    EXPECT_FALSE(hp::ReadMp4Header(std::string(HP_CONTENT_DIR) + "/scenes/menu.json", info));
    const auto clip = ReadFile(std::string(HP_CONTENT_DIR) + "/videos/briefing.mp4");
    const size_t moov = Find(clip, "moov");
    ASSERT_NE(moov, std::string::npos);
    // Cut anywhere in the movie header, or with the header gone.
    for (size_t cut : {size_t{0}, size_t{7}, moov, moov + 9, moov + 500, Find(clip, "mdat")}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(hp::ReadMp4Header(clip.data(), cut, info));
    }
    auto noMoov = clip;
    noMoov[moov + 4] = 'f';
    noMoov[moov + 5] = 'r';
    noMoov[moov + 6] = 'e';
    noMoov[moov + 7] = 'e';
    EXPECT_FALSE(hp::ReadMp4Header(noMoov.data(), noMoov.size(), info));
    EXPECT_EQ(info.length, 7) << "a refusal leaves the answer alone";
}

// Every byte of the boxes the reader looks at, changed: each copy it still accepts, the decoder
// must accept too and read the same way.
TEST(Mp4Header, DamagedHeadersItAcceptsAreReadAsTheDecoderReadsThem) {
    // One file per process: suites of other checkouts may run this test at the same time.
    const std::string tmp = testing::TempDir() + "mp4header-damaged-" + std::to_string(getpid()) + ".mp4";
    int accepted = 0, refused = 0;
    for (const char* clip : kClips) {
        const auto original = ReadFile(std::string(HP_CONTENT_DIR) + "/videos/" + clip + ".mp4");
        std::vector<std::pair<size_t, size_t>> ranges;
        for (const char* box : {"ftyp", "moov", "mvhd", "trak", "tkhd", "edts", "elst", "mdia", "mdhd",
                                "hdlr", "minf", "stbl", "stsd", "stts", "stsz", "stsc", "stco"}) {
            const size_t at = Find(original, box);
            ASSERT_NE(at, std::string::npos) << box;
            const bool container =
                std::string("moov trak edts mdia minf stbl").find(box) != std::string::npos;
            const size_t size = (size_t{original[at]} << 24 | size_t{original[at + 1]} << 16 |
                                 size_t{original[at + 2]} << 8 | original[at + 3]);
            // A container's own header; a leaf whole (the sample description's fixed part).
            ranges.emplace_back(
                at, container ? 8 : std::min<size_t>(size, std::string(box) == "stsd" ? 52 : 1400));
        }
        for (const auto& [from, length] : ranges)
            for (size_t i = from; i < from + length; ++i)
                for (unsigned char flip : {0x01, 0x80}) {
                    auto damaged = original;
                    damaged[i] ^= flip;
                    hp::VideoInfo mine;
                    if (!hp::ReadMp4Header(damaged.data(), damaged.size(), mine)) {
                        ++refused;
                        continue;
                    }
                    ++accepted;
                    WriteFile(tmp, damaged);
                    hp::VideoInfo decoder;
                    std::string error;
                    SCOPED_TRACE(std::string(clip) + " byte " + std::to_string(i) + " ^ " +
                                 std::to_string(flip));
                    ASSERT_TRUE(hp::FfmpegDecoder::Probe(tmp, decoder, error)) << error;
                    ExpectSame(mine, decoder);
                    if (HasFailure()) return;
                }
    }
    std::remove(tmp.c_str());
    // Both kinds happen: the check is not empty either way.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
