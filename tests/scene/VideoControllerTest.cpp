// The cutscene sequence (surface, fade in, 8 seconds of clip, fade out, clear, load) and its fader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cutscenes/VideoController.h"
#include "cutscenes/VideoFader.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "platform/Video.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Builds a one-controller scene around `clip`. The texture, player, fader and controller all sit
// on "/Video", so one path serves their references. "Place" and "Ui" start inactive, which lets a
// test see the sequence switch them on. `heliClip` stays "short", so a wrongly accepted StartHeli
// shows up against a "long" brief. Both arguments go into the JSON unescaped and must hold no
// quotes or backslashes.
std::string CutsceneScene(const std::string& clip, const std::string& next = "next") {
    return R"({"objects": [
    {"name": "Video", "components": [
        {"type": "RenderTexture", "width": 32, "height": 18},
        {"type": "VideoPlayer", "targetTexture": {"ref": "/Video"}},
        {"type": "VideoFader", "canvasGroup": {"ref": "/Canvas/Place"}},
        {"type": "VideoController", "briefClip": ")" +
           clip + R"(", "heliClip": "short",
         "videoPlayer": {"ref": "/Video"}, "videoPlace": {"ref": "/Canvas/Place"},
         "canvas": {"ref": "/Ui"}, "alphaFader": {"ref": "/Video"}, "gameSceneName": ")" +
           next + R"("}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Place", "active": false, "components": [
            {"type": "RectTransform", "stretch": true}, {"type": "Image", "texture": {"ref": "/Video"}},
            {"type": "CanvasGroup"}]}]},
    {"name": "Ui", "active": false, "components": [{"type": "Canvas"}]}
]})";
}

class VideoControllerTest : public SceneFixture {
protected:
    // Set in the constructor because SetUp builds the engine from these options and only fills in
    // a folder when this one is empty.
    VideoControllerTest() { _options.contentDir = HP_TEST_DATA "/video"; }
    // Seconds of the run (from the first frame) at which each trace line of `kind` came.
    std::vector<std::pair<std::string, double>> Times(const std::string& kind, const std::string& key) {
        std::vector<std::pair<std::string, double>> out;
        // Dividing by 60 ties these times to a run of 60 frames a second: frame 540 gives 9.0.
        for (auto& l : Trace(kind))
            out.emplace_back(l[key].get<std::string>(), l["frame"].get<double>() / 60.0);
        return out;
    }
    // Looked up afresh at each call, so it follows a reload. Obj gives null for an unknown path,
    // and that is not checked here.
    CanvasGroup& Group() { return *Obj("/Canvas/Place")->GetComponent<CanvasGroup>(); }
    VideoPlayer& Player() { return *Obj("/Video")->GetComponent<VideoPlayer>(); }
};

// Each step of the sequence, at its time in seconds after the first frame (one frame of slack).
void ExpectAt(const std::vector<std::pair<std::string, double>>& got,
              const std::vector<std::pair<std::string, double>>& want) {
    // Ends only this helper on a mismatch, which keeps the indexing below in range; the calling
    // test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first);
        // 1.5 frames is 0.025 s: a step one frame off (0.017 s) passes, two frames off (0.033 s)
        // fails.
        EXPECT_NEAR(got[i].second, want[i].second, 1.5 / 60.0) << got[i].first;
    }
}

TEST_F(VideoControllerTest, LongAndShortClipsBothStopAtNineAndLoadTheSceneAtTen) {
    struct Case {
        const char* clip;
        std::vector<std::pair<std::string, double>> video;
    };
    const Case cases[] = {
        // A 20-second clip is cut after 8 seconds of it.
        {"long", {{"play", 1.0}, {"stop", 9.0}}},
        // A 3-second clip ends by itself; the sequence still waits the full 8 seconds.
        {"short", {{"play", 1.0}, {"end", 4.0}, {"stop", 9.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        // The framework has already run SetUp once, so each case closes that engine and starts a
        // new one. ClearTrace must follow, since the trace belongs to the fixture and would still
        // hold the previous case's lines.
        TearDown();
        SetUp();
        ClearTrace();
        Load(CutsceneScene(c.clip));
        StepSeconds(8.0);
        EXPECT_EQ(Player().IsPlaying(), std::string(c.clip) == "long");
        // Play came at 1.0, so 8 seconds into the run the clip stands at 8 - 1 = 7 seconds. The
        // short one ended at 4.0.
        if (std::string(c.clip) == "long") { EXPECT_NEAR(Player().Time(), 7.0, 0.05); }
        // Brings the run to 10.5 seconds, just past the load at 10.
        StepSeconds(2.5);
        ExpectAt(Times("video", "op"), c.video);
        ExpectAt(Times("scene", "name"), {{"test", 0.0}, {"next", 10.0}});
        EXPECT_TRUE(Logs().empty());
    }
}

TEST_F(VideoControllerTest, HandOverHidesTheSurfaceClearsThePictureAndShowsTheCanvas) {
    // An unknown next scene is refused, so the hand-over can be looked at afterwards.
    Load(CutsceneScene("long", "nowhere"));
    // This reference is used after the hand-over, which works because the refused load leaves the
    // current scene in place.
    RenderTexture& rt = *Obj("/Video")->GetComponent<RenderTexture>();
    Step();
    EXPECT_TRUE(Obj("/Canvas/Place")->ActiveSelf());
    // Painted red so that black pixels at the end prove a clear took place, and not just that
    // nothing was ever drawn.
    rt.ClearColor(Color{1, 0, 0, 1});
    StepSeconds(10.1);
    EXPECT_FALSE(Obj("/Canvas/Place")->ActiveSelf());
    EXPECT_TRUE(Obj("/Ui")->ActiveSelf());
    for (int y = 0; y < rt.height; y += 5)
        for (int x = 0; x < rt.width; x += 5) {
            const Color32 p = rt.GetPixel(x, y);
            EXPECT_EQ(p.r + p.g + p.b, 0);
            EXPECT_EQ(p.a, 255);
        }
    // The clear must not leave the texture bound as the target of later drawing.
    EXPECT_EQ(RenderTarget::Active(), nullptr);
    EXPECT_EQ(Group().alpha, 0.0f);
    EXPECT_FALSE(Group().interactable);
    EXPECT_FALSE(Group().blocksRaycasts);
}

TEST_F(VideoControllerTest, RunsOnRealTimeWhenTheGameIsStopped) {
    // The time scale is static state shared beyond this test, hence the reset to 1 at the end.
    Time::SetTimeScale(0.0f);
    Load(CutsceneScene("long"));
    StepSeconds(0.5);
    // With game time at a standstill, 30 frames of a one-second fade still give half alpha. The
    // tolerance is a little under two frames' worth (2/60 = 0.033).
    EXPECT_NEAR(Group().alpha, 0.5f, 0.03f);
    StepSeconds(10.0);
    ExpectAt(Times("video", "op"), {{"play", 1.0}, {"stop", 9.0}});
    ExpectAt(Times("scene", "name"), {{"test", 0.0}, {"next", 10.0}});
    Time::SetTimeScale(1.0f);
}

TEST_F(VideoControllerTest, AStartWhileTheSequenceRunsIsIgnored) {
    Load(CutsceneScene("long"));
    // Two seconds into the clip, so both calls below land in the middle of the sequence.
    StepSeconds(3.0);
    auto& controller = *Obj("/Video")->GetComponent<VideoController>();
    controller.StartHeli();
    controller.StartBrief();
    EXPECT_EQ(Player().clip.Name(), "long");
    EXPECT_TRUE(Player().IsPlaying());
    StepSeconds(8.0);
    // A single play at 1.0 and a stop still at 9.0 show that neither call restarted or delayed
    // anything.
    ExpectAt(Times("video", "op"), {{"play", 1.0}, {"stop", 9.0}});
    ExpectAt(Times("scene", "name"), {{"test", 0.0}, {"next", 10.0}});
}

TEST_F(VideoControllerTest, AMissingOrDamagedClipIsLoggedOnceAndTheSequenceGoesOn) {
    for (const char* clip : {"absent", "damaged", "notvideo"}) {
        SCOPED_TRACE(clip);
        TearDown();
        SetUp();
        ClearTrace();
        Load(CutsceneScene(clip));
        // One second after the clip would have started, so a false here means it did not play.
        StepSeconds(2.0);
        EXPECT_FALSE(Player().IsPlaying());
        StepSeconds(8.5);
        const auto logs = Logs();
        // Must stop the case on a mismatch, because logs[0] is read next.
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(std::string("Video clip \"") + clip + "\" cannot be played"),
                  std::string::npos)
            << logs[0];
        ExpectAt(Times("scene", "name"), {{"test", 0.0}, {"next", 10.0}});
    }
}

TEST_F(VideoControllerTest, FaderTakesPointerInputOnlyOnceFullyIn) {
    Load(CutsceneScene("long"));
    std::vector<float> alpha;
    // The limit ends the loop if alpha never reaches 1; the list would then hold 70 entries and
    // fail the count below.
    for (int i = 0; i < 70; ++i) {
        Step();
        // The exact comparison is intended: the fade has to land on 1.0 itself, and input must
        // stay off at every value before it.
        EXPECT_EQ(Group().interactable, Group().alpha == 1.0f);
        EXPECT_EQ(Group().blocksRaycasts, Group().alpha == 1.0f);
        alpha.push_back(Group().alpha);
        if (Group().alpha == 1.0f) break;
    }
    // One second of frames, rising all the way.
    EXPECT_NEAR(static_cast<double>(alpha.size()), 61.0, 1.0);
    for (size_t i = 1; i < alpha.size(); ++i) EXPECT_GT(alpha[i], alpha[i - 1]);
    EXPECT_TRUE(Group().interactable);
}

TEST_F(VideoControllerTest, FadeOutHalfwayThroughAFadeInStartsFromFullAndTakesTheWholeDuration) {
    Load(CutsceneScene("long"));
    StepSeconds(0.5);
    EXPECT_NEAR(Group().alpha, 0.5f, 0.03f);
    Obj("/Video")->GetComponent<VideoFader>()->FadeOut();
    // No frame has run since FadeOut, so the jump from 0.5 to 1 happens inside the call.
    EXPECT_EQ(Group().alpha, 1.0f);
    StepSeconds(0.5);
    // A fade-in still running would have brought alpha close to 1 by now.
    EXPECT_NEAR(Group().alpha, 0.5f, 0.03f);
    // 0.49 s rounds to 29 frames, 59 since FadeOut, so a sliver of alpha is left. The 0.03 s that
    // follows rounds to 2 frames and passes the 60th.
    StepSeconds(0.49);
    EXPECT_GT(Group().alpha, 0.0f);
    StepSeconds(0.03);
    EXPECT_EQ(Group().alpha, 0.0f);
    EXPECT_FALSE(Group().interactable);
}

}  // namespace
}  // namespace hp::test
