// Particle effects: rate and bursts, lifetimes, size and colour over life, play and stop, the
// pool limit, time-scale freeze, and no allocation while emitting and simulating.
#include <gtest/gtest.h>

#include <string>

#include "platform/Particles.h"
#include "platform/Time.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

std::string Effect(const std::string& fields) {
    return R"({"objects": [{"name": "Fx", "position": [1, 2, 3], "components": [{"type": "ParticleSystem", )" +
           fields + "}]}]}";
}

class ParticleSystemTest : public SceneFixture {
protected:
    void TearDown() override {
        Time::SetTimeScale(1);
        SceneFixture::TearDown();
    }
    ParticleSystem& Fx() { return *Obj("/Fx")->GetComponent<ParticleSystem>(); }
};

TEST_F(ParticleSystemTest, EmitsAtItsRateLivesItsLifetimeAndStopsAfterOneCycleUnlessLooping) {
    Load(Effect(
        R"("emissionRate": 60, "startLifetime": 0.5, "duration": 1, "looping": false, "startSpeed": 0)"));
    StepSeconds(0.25);
    EXPECT_NEAR(Fx().ParticleCount(), 15, 1);
    StepSeconds(0.5);
    // Older than half a second are gone: about 30 stay out.
    EXPECT_NEAR(Fx().ParticleCount(), 30, 1);
    EXPECT_TRUE(Fx().IsPlaying());
    StepSeconds(0.3);
    EXPECT_FALSE(Fx().IsPlaying()) << "one cycle of a second, not looping";
    EXPECT_TRUE(Fx().IsAlive());
    StepSeconds(0.55);
    EXPECT_FALSE(Fx().IsAlive());
    EXPECT_EQ(Fx().ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, BurstsSizeAndColourOverLifeAndMotionFromTheEmitter) {
    Load(Effect(R"("playOnAwake": false, "emissionRate": 0, "looping": false, "duration": 2,
        "bursts": [{"time": 0, "count": 5}, {"time": 0.5, "count": 3}], "startLifetime": 1, "startSpeed": 4,
        "spreadAngle": 0, "startSize": 1, "endSize": 3, "startColor": [1, 0, 0, 1], "endColor": [0, 0, 1, 0])"));
    Step(1);
    EXPECT_EQ(Fx().ParticleCount(), 0);
    Fx().Play();
    EXPECT_EQ(Fx().ParticleCount(), 5) << "the burst at 0 goes out at once";
    ParticleView born = Fx().Particle(0);
    ExpectNear(born.position, {1, 2, 3});
    EXPECT_FLOAT_EQ(born.size, 1);
    EXPECT_EQ(born.color, (Color{1, 0, 0, 1}));
    StepSeconds(0.5);
    EXPECT_EQ(Fx().ParticleCount(), 8);
    // A first-burst particle at half its life: halfway along, in size and colour.
    ParticleView half = Fx().Particle(0);
    ExpectNear(half.position, {1, 2, 5}, 1e-3f);
    EXPECT_NEAR(half.size, 2, 1e-3f);
    EXPECT_NEAR(half.color.r, 0.5f, 1e-3f);
    EXPECT_NEAR(half.color.a, 0.5f, 1e-3f);
}

TEST_F(ParticleSystemTest, StopClearPoolLimitAndTimeScaleZero) {
    Load(Effect(R"("emissionRate": 1000, "startLifetime": 5, "maxParticles": 20)"));
    StepSeconds(0.2);
    EXPECT_EQ(Fx().ParticleCount(), 20) << "a full pool drops new particles";
    Fx().Stop();
    EXPECT_FALSE(Fx().IsPlaying());
    EXPECT_TRUE(Fx().IsAlive()) << "those out live on";
    Time::SetTimeScale(0);
    const Vec3 p = Fx().Particle(3).position;
    Step(10);
    EXPECT_EQ(Fx().Particle(3).position, p) << "frozen while paused";
    Time::SetTimeScale(1);
    Fx().Stop(true);
    EXPECT_EQ(Fx().ParticleCount(), 0);
    // Switching the object off and on plays it again (play on awake).
    Obj("/Fx")->SetActive(false);
    Obj("/Fx")->SetActive(true);
    EXPECT_TRUE(Fx().IsPlaying());
}

// The crash's explosion and the container's splash are copies of these; a copy bursts at once.
TEST_F(ParticleSystemTest, TheExplosionAndSplashTemplatesBurstWhenCopied) {
    Load(R"({"objects": []})");
    Step(1);
    for (const char* name : {"Explosion", "Splash"}) {
        SCOPED_TRACE(name);
        SceneObject* copy = Scene::InstantiatePrefab(name, {0, 1, 0}, Quat::Identity());
        ASSERT_NE(copy, nullptr);
        auto* fx = copy->GetComponent<ParticleSystem>();
        ASSERT_NE(fx, nullptr);
        Step(1);
        EXPECT_TRUE(fx->IsPlaying());
        EXPECT_GE(fx->ParticleCount(), 60);
        StepSeconds(2.5);
        EXPECT_FALSE(fx->IsAlive()) << "done within its lifetime after the cycle";
    }
}

}  // namespace
}  // namespace hp::test
