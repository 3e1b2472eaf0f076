// The shipped cutscene clips decode with the FFmpeg backend into the frames their generator drew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/generators/ClipFrames.h"
#include "host/video/FfmpegDecoder.h"

namespace {

using hp::clips::ClipSpec;
using hp::clips::Rgb;

// A point where the drawn picture is flat around it, so chroma subsampling leaves its colour alone.
bool Flat(const ClipSpec& c, int f, int x, int y) {
    // Compares the 7 by 7 square around the point with its centre. The three channel differences
    // are summed: 2, 2 and 2 give 6 and pass, 3, 2 and 2 give 7 and fail. Points less than 3
    // pixels from an edge are refused, since their square would leave the picture.
    const Rgb m = c.pixel(f, x, y);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= hp::clips::kWidth || py >= hp::clips::kHeight) return false;
            const Rgb p = c.pixel(f, px, py);
            if (std::abs(p.r - m.r) + std::abs(p.g - m.g) + std::abs(p.b - m.b) > 6) return false;
        }
    return true;
}

// Decodes each clip from start to end and recomputes the expected colours from the clip's own
// pixel function, so no reference images are needed.
TEST(VideoDecode, ShippedClipsHaveTheirFrameCountSizeAndPictures) {
    for (const ClipSpec& clip : hp::clips::kClips) {
        SCOPED_TRACE(std::string(clip.name));
        std::string error;
        auto d = hp::FfmpegDecoder::Open(
            std::string(HP_CONTENT_DIR) + "/videos/" + std::string(clip.name) + ".mp4", error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(d->Info().width, hp::clips::kWidth);
        EXPECT_EQ(d->Info().height, hp::clips::kHeight);
        EXPECT_NEAR(d->Info().length, static_cast<double>(clip.frames) / hp::clips::kFps, 0.05);

        std::vector<uint8_t> rgba;
        double t = 0;
        int frames = 0, probed = 0;
        // A width and height of 0 keep the clip's own size, as the buffer check below requires.
        // Next returns false both at the end and on failure; the error text tells them apart after
        // the loop.
        while (d->Next(0, 0, rgba, t, error)) {
            ASSERT_EQ(rgba.size(), static_cast<size_t>(hp::clips::kWidth * hp::clips::kHeight * 4));
            // Frame times must be evenly spaced from zero, so frame kFps falls at 1 second.
            EXPECT_NEAR(t, static_cast<double>(frames) / hp::clips::kFps, 1e-3) << "frame " << frames;
            // Every second and the last frame: the picture on a grid of flat points.
            if (frames % hp::clips::kFps == 0 || frames == clip.frames - 1) {
                for (int y = 6; y < hp::clips::kHeight; y += 12)
                    for (int x = 6; x < hp::clips::kWidth; x += 12) {
                        // Near edges in the drawing, compression blurs colours too much for a fair
                        // comparison.
                        if (!Flat(clip, frames, x, y)) continue;
                        const Rgb want = clip.pixel(frames, x, y);
                        // Rows are packed without padding, four bytes per pixel in the order red,
                        // green, blue, alpha.
                        const uint8_t* got = &rgba[(static_cast<size_t>(y) * hp::clips::kWidth + x) * 4];
                        // Lossy compression and colour conversion shift values slightly, hence the
                        // tolerance of 12 per channel.
                        ASSERT_NEAR(got[0], want.r, 12) << "frame " << frames << " at " << x << "," << y;
                        ASSERT_NEAR(got[1], want.g, 12) << "frame " << frames << " at " << x << "," << y;
                        ASSERT_NEAR(got[2], want.b, 12) << "frame " << frames << " at " << x << "," << y;
                        EXPECT_EQ(got[3], 255);
                        ++probed;
                    }
            }
            // Counted last, so inside the loop it is the zero-based index of the current frame and
            // afterwards the total.
            ++frames;
        }
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(frames, clip.frames);
        // Guards against a clip passing because nearly all its grid points were skipped as not
        // flat.
        EXPECT_GT(probed, 100);
    }
}

TEST(VideoDecode, ScalesToTheTargetSize) {
    std::string error;
    auto d = hp::FfmpegDecoder::Open(HP_CONTENT_DIR "/videos/briefing.mp4", error);
    ASSERT_TRUE(d) << error;
    std::vector<uint8_t> rgba;
    double t = 0;
    ASSERT_TRUE(d->Next(160, 90, rgba, t, error)) << error;
    ASSERT_EQ(rgba.size(), 160u * 90u * 4u);
    // The banner of the first order, halfway along the top.
    const uint8_t* p = &rgba[(5 * 160 + 80) * 4];
    // Pixel 80 of row 5 in the first frame starts at byte (5 * 160 + 80) * 4 = 3520 and should be
    // a strong red.
    EXPECT_NEAR(p[0], 180, 12);
    EXPECT_NEAR(p[1], 40, 12);
    EXPECT_NEAR(p[2], 40, 12);
}

TEST(VideoDecode, MissingAndDamagedFilesAreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(hp::FfmpegDecoder::Open("/nonexistent/clip.mp4", error));
    // The message must name the path, so that a user can tell which clip failed.
    EXPECT_NE(error.find("/nonexistent/clip.mp4"), std::string::npos) << error;
    hp::VideoInfo info;
    // Emptied so that the last check sees a reason given by Probe and not the one left by Open.
    error.clear();
    // A JSON file stands in for a damaged clip: its contents are no video.
    EXPECT_FALSE(hp::FfmpegDecoder::Probe(HP_CONTENT_DIR "/scenes/menu.json", info, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
