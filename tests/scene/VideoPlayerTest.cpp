// Video players on both backends: the real-time clock, the end and loops, and decoded pictures
// arriving in the target texture.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/scene/SceneLoader.h"
#include "host/video/FfmpegVideoBackend.h"
#include "platform/Time.h"
#include "platform/Video.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

constexpr const char* kPlayerScene = R"({"objects": [
    {"name": "Screen", "components": [
        {"type": "RenderTexture", "width": 320, "height": 180},
        {"type": "VideoPlayer", "clip": "briefing", "targetTexture": {"ref": "/Screen"}}]}
]})";

class VideoPlayerTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        Load(kPlayerScene);
        Step();
    }
    VideoPlayer& Player() { return *Obj("/Screen")->GetComponent<VideoPlayer>(); }
    RenderTexture& Texture() { return *Obj("/Screen")->GetComponent<RenderTexture>(); }
    std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (auto& l : Trace("video")) ops.push_back(l["op"]);
        return ops;
    }
};

TEST_F(VideoPlayerTest, ClockRunsOnRealTimeToTheClipsEnd) {
    Time::SetTimeScale(0.0f);
    Player().Play();
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_NEAR(Player().Length(), 12.0, 0.05);
    EXPECT_EQ(Player().ClipWidth(), 320);
    StepSeconds(5.0);
    EXPECT_NEAR(Player().Time(), 5.0, 0.02);
    Player().Play();  // already playing: nothing changes
    EXPECT_NEAR(Player().Time(), 5.0, 0.02);
    StepSeconds(7.1);
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_EQ(Ops(), (std::vector<std::string>{"play", "end"}));
    Time::SetTimeScale(1.0f);
}

TEST_F(VideoPlayerTest, LoopingWrapsAndStopGoesBackToTheStart) {
    Player().isLooping = true;
    Player().Play();
    StepSeconds(13.0);
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_NEAR(Player().Time(), 1.0, 0.05);
    Player().Stop();
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_EQ(Player().Time(), 0.0);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"play", "stop"}));
}

TEST_F(VideoPlayerTest, DisablingThePlayerStopsIt) {
    Player().Play();
    Step(10);
    Player().SetEnabled(false);
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_EQ(Ops(), (std::vector<std::string>{"play", "stop"}));
}

// Headless, a decoding player waits for the picture that is due, so what it shows is exact.
TEST_F(VideoPlayerTest, AClipNameThatLeavesTheVideoFolderStopsTheLoad) {
    for (const char* name : {"../scenes/menu", "/etc/passwd", "sub/clip"}) {
        SCOPED_TRACE(name);
        try {
            Rt().LoadSceneFromText("bad",
                                   std::string(R"({"objects": [{"name": "P", "components": [
                {"type": "VideoPlayer", "clip": ")") +
                                       name + R"("}]}]})",
                                   "bad.json");
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("/objects/0/components/0/clip"), std::string::npos)
                << e.what();
        }
    }
}

class DecodingVideoPlayerTest : public VideoPlayerTest {
protected:
    DecodingVideoPlayerTest() { _options.decodeVideo = true; }
};

TEST_F(DecodingVideoPlayerTest, DecodedFramesArriveInTheTextureByTheClock) {
    Player().Play();
    StepSeconds(0.5);
    // The first order's red banner, then, past 3 seconds, the second's amber one.
    Color32 banner = Texture().GetPixel(160, 10);
    EXPECT_NEAR(banner.r, 180, 12);
    EXPECT_NEAR(banner.g, 40, 12);
    StepSeconds(2.9);
    banner = Texture().GetPixel(160, 10);
    EXPECT_NEAR(banner.r, 200, 12);
    EXPECT_NEAR(banner.g, 150, 12);
    EXPECT_NEAR(banner.b, 30, 12);
    // The progress bar has grown past a quarter of the width.
    EXPECT_GT(Texture().GetPixel(85, 175).r, 200);
    EXPECT_LT(Texture().GetPixel(100, 175).r, 80);
}

TEST_F(DecodingVideoPlayerTest, ATextureOfAnotherSizeGetsTheClipScaledToIt) {
    Texture().width = 64;
    Texture().height = 36;
    Player().Play();
    StepSeconds(0.3);
    ASSERT_EQ(Texture().Pixels().size(), 64u * 36u * 4u);
    EXPECT_NEAR(Texture().GetPixel(32, 2).r, 180, 16);
}

TEST_F(DecodingVideoPlayerTest, AWindowsDecoderNeverHoldsUpTheFrame) {
    // In a window the frame takes whatever is decoded by then, and goes on without waiting.
    FfmpegVideoBackend window(false);
    VideoInfo info;
    std::string error;
    auto stream = window.Open(Player().clip, 320, 180, false, info, error);
    ASSERT_TRUE(stream) << error;
    const uint32_t before = Texture().Version();
    const auto start = std::chrono::steady_clock::now();
    stream->Present(0.0, &Texture());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // The worker fills its queue meanwhile; the first frame shows as soon as it is there.
    for (int i = 0; i < 400 && Texture().Version() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stream->Present(0.0, &Texture());
    }
    EXPECT_NE(Texture().Version(), before);
    EXPECT_NEAR(Texture().GetPixel(160, 10).r, 180, 12);
}

}  // namespace
}  // namespace hp::test
