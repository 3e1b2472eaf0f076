// Guidance markers: the arrow's spin and its bob from point1 to halfway and back, the glow pulse
// on the renderers' own materials, both frozen at time scale 0, and black after Stop.
#include <gtest/gtest.h>

#include <cmath>

#include "NewScripts/Arrow.h"
#include "NewScripts/Highlighting.h"
#include "NewScripts/HighlightingOff.h"
#include "host/scene/Runtime.h"
#include "platform/Rendering.h"
#include "platform/Time.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

constexpr const char* kScene = R"({"objects": [
    {"name": "P1", "position": [0, 2, 0]}, {"name": "P2", "position": [0, 6, 4]},
    {"name": "Arrow", "components": [
        {"type": "Arrow", "axis": [0, 1, 0], "speedRotate": 90, "speedPingPong": 0.5,
         "point1": {"ref": "/P1"}, "point2": {"ref": "/P2"}}]},
    {"name": "Crate", "components": [
        {"type": "MeshRenderer", "materials": [{"name": "Wood"}, {"name": "Metal"}]}]},
    {"name": "Bare", "components": [{"type": "MeshRenderer"}]},
    {"name": "Glow", "components": [
        {"type": "Highlighting", "rend": [{"ref": "/Crate"}, {"ref": "/Bare"}, null]},
        {"type": "HighlightingOff", "arrow": {"ref": "/Arrow"}, "highlighting": {"ref": "/Glow"}}]}]})";

class GuidanceMarkersTest : public SceneFixture {
protected:
    void TearDown() override {
        Time::SetTimeScale(1);
        SceneFixture::TearDown();
    }
    void StepUntil(double t) {
        while (Time::TimeSinceStart() < t - 1e-6) Step(1);
    }
    Highlighting& Glow() { return *Obj("/Glow")->GetComponent<Highlighting>(); }
    Color Emission(int i) { return Glow().mat.at(static_cast<size_t>(i))->GetColor("_EmissionColor"); }
};

TEST_F(GuidanceMarkersTest, PingPongRisesToItsLengthAndFallsBack) {
    EXPECT_FLOAT_EQ(Arrow::PingPong(0, 0.5f), 0);
    EXPECT_FLOAT_EQ(Arrow::PingPong(0.25f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(Arrow::PingPong(0.5f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(Arrow::PingPong(0.75f, 0.5f), 0.25f);
    EXPECT_NEAR(Arrow::PingPong(1.0f, 0.5f), 0, 1e-6f);
    EXPECT_NEAR(Arrow::PingPong(7.6f, 0.3f), 0.2f, 1e-5f);
}

TEST_F(GuidanceMarkersTest, TheArrowBobsToHalfwayAndBackAndSpinsAboutItsAxis) {
    Load(kScene);
    // Share of the way from point1 to point2 at each time (speedPingPong 0.5).
    const std::pair<double, float> expected[] = {{0.5, 0.25f}, {1.0, 0.5f}, {1.5, 0.25f}, {2.0, 0.0f}};
    for (auto [t, share] : expected) {
        StepUntil(t);
        SCOPED_TRACE(t);
        // The frame's clock may sit a hair past t; the bob is smooth, so allow for one step.
        ExpectNear(Obj("/Arrow")->Position(), Vec3::Lerp({0, 2, 0}, {0, 6, 4}, share), 0.02f);
    }
    // 90 degrees a second about its own y axis.
    const Quat before = Obj("/Arrow")->Rotation();
    StepSeconds(1.0);
    ExpectSameRotation(Obj("/Arrow")->Rotation(), before * Quat::AngleAxis(90, {0, 1, 0}), 1e-3f);
}

TEST_F(GuidanceMarkersTest, TheGlowPulsesOnOwnCopiesFreezesAtTimeScaleZeroAndStopsBlack) {
    Load(kScene);
    Step(1);
    // The crate's two materials, as its own copies; the bare renderer and the missing one add nothing.
    ASSERT_EQ(Glow().mat.size(), 2u);
    auto* crate = Obj("/Crate")->GetComponent<Renderer>();
    EXPECT_EQ(Glow().mat[0], crate->Materials()[0]);
    EXPECT_NE(Glow().mat[0], crate->SharedMaterials()[0]);
    EXPECT_TRUE(Glow().mat[0]->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(crate->SharedMaterials()[0]->GetColor("_EmissionColor"), Color::Clear())
        << "the shared one stays";

    StepUntil(1.0);
    const float t = static_cast<float>(Time::TimeSinceStart());
    const float v = Arrow::PingPong(t * 0.2f, 0.3f);
    EXPECT_NEAR(Emission(0).r, v, 1e-5f);
    EXPECT_EQ(Emission(1), Emission(0));
    EXPECT_FLOAT_EQ(Emission(0).a, 1);
    StepUntil(1.5);
    EXPECT_NEAR(Emission(0).r, 0.3f, 0.01f) << "the top of the pulse at 1.5 s";

    // Paused: nothing moves, spins or glows on.
    Time::SetTimeScale(0);
    const Vec3 pos = Obj("/Arrow")->Position();
    const Quat rot = Obj("/Arrow")->Rotation();
    const Color glow = Emission(0);
    Step(30);
    EXPECT_EQ(Obj("/Arrow")->Position(), pos);
    EXPECT_EQ(Obj("/Arrow")->Rotation(), rot);
    EXPECT_EQ(Emission(0), glow);
    Time::SetTimeScale(1);

    // Used: the glow goes black for good and the arrow is hidden.
    ASSERT_TRUE(Rt().CallOp(*Obj("/Glow")->GetComponent<HighlightingOff>(), "Stop", {}));
    EXPECT_FALSE(Obj("/Arrow")->ActiveSelf());
    EXPECT_EQ(Emission(0), (Color{0, 0, 0, 1}));
    StepSeconds(1.0);
    EXPECT_EQ(Emission(0), (Color{0, 0, 0, 1}));
    EXPECT_EQ(Emission(1), (Color{0, 0, 0, 1}));
}

}  // namespace
}  // namespace hp::test
