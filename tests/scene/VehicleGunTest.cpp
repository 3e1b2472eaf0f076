// The vehicle gun: its fire button armed through the one-second check, the shot pace, the
// "Shootable" mask and range, the tracer, the flash effects, and gates that break once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NewScripts/BreakableGate.h"
#include "NewScripts/ButtonVehicleFire.h"
#include "NewScripts/PlayerShooting.h"
#include "host/input/InputState.h"
#include "platform/CharacterHealth.h"
#include "platform/Particles.h"
#include "platform/Rendering.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// The gun at the origin looking along +z; what stands in front of it is added per test.
std::string GunScene(const std::string& targets) {
    // The targets text is pasted straight after the FaceLight object, so it must be empty or begin
    // with a comma; otherwise the scene is not valid JSON.
    return R"({"objects": [
        {"name": "Gun", "position": [0, 1, 0], "components": [
            {"type": "PlayerShooting", "faceLight": {"ref": "/FaceLight"}},
            {"type": "LineRenderer"}, {"type": "Light"},
            {"type": "AudioSource", "playOnAwake": false, "clip": {"tone": 200, "length": 0.05, "name": "shot"}},
            {"type": "ParticleSystem", "playOnAwake": false, "looping": false, "emissionRate": 0,
             "duration": 0.05, "bursts": [{"time": 0, "count": 6}], "startLifetime": 0.05}]},
        {"name": "FaceLight", "components": [{"type": "Light"}]})" +
           targets + "]}";
}

// Begins with a comma because GunScene appends it to the object list. The debris is an object of
// its own, not a child of the gate, so hiding the gate leaves its particles running.
constexpr const char* kGate = R"(,
    {"name": "Gate", "layer": "Shootable", "position": [0, 1, 20], "components": [
        {"type": "BoxCollider", "size": [6, 3, 0.5]},
        {"type": "BreakableGate", "Health": 30, "objectToDestroy": {"ref": "/Gate"}, "debris": {"ref": "/Debris"}}]},
    {"name": "Debris", "position": [0, 1, 20], "components": [
        {"type": "ParticleSystem", "playOnAwake": false, "looping": false, "emissionRate": 0,
         "bursts": [{"time": 0, "count": 30}], "spreadAngle": 180}]})";

// InputState is one shared object that outlives a test, so it is reset on both sides: a button
// still held when an assertion ends a test early would otherwise fire the gun in the next one.
class VehicleGunTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        InputState::Get().Reset();
    }
    void TearDown() override {
        InputState::Get().Reset();
        SceneFixture::TearDown();
    }
    // Writes the button state directly, and it stays that way over later frames until set again.
    // The gun sees a change only at the next Step.
    void Hold(bool held) { InputState::Get().SetButton("VehicleFire", held); }
    // Looked up again on each call, so it follows the latest Load. There is no null check: a scene
    // with a Gun object must be loaded first.
    PlayerShooting& Gun() { return *Obj("/Gun")->GetComponent<PlayerShooting>(); }
    LineRenderer& Line() { return *Obj("/Gun")->GetComponent<LineRenderer>(); }
    // Frames in which the gun's sound started: one per shot.
    std::vector<int> ShotFrames() {
        // Covers the trace since the last ClearTrace, so a test that counts only later shots has
        // to clear it first.
        std::vector<int> frames;
        for (auto& l : Trace("audio"))
            if (l["op"] == "play" && l["object"] == "/Gun") frames.push_back(l["frame"]);
        return frames;
    }
};

TEST_F(VehicleGunTest, HoldingFiresAtMostOneShotPerIntervalAndATapTooSoonDoesNothing) {
    Load(GunScene(""));
    Step(2);
    Hold(true);
    StepSeconds(1.0);
    Hold(false);
    const std::vector<int> frames = ShotFrames();
    // One second is 60 frames and 0.15 s is 9, so shots at 0, 9, ... 54 make seven. Six are
    // accepted too, since rounding may stretch an interval to 10 frames.
    ASSERT_GE(frames.size(), 6u);
    EXPECT_LE(frames.size(), 7u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i] - frames[i - 1], 9) << i;

    // A tap within 0.15 s of the last shot fires nothing; one after it fires at once.
    StepSeconds(0.5);
    // A direct call fires without the button and starts the interval afresh. Its own sound is then
    // cleared from the trace, so only the taps are counted.
    Gun().Shoot();
    ClearTrace();
    Step(2);
    // This press is seen on the third frame after the shot, 0.05 s in, and is let go long before
    // the interval ends.
    Hold(true);
    Step(1);
    Hold(false);
    Step(1);
    EXPECT_TRUE(ShotFrames().empty());
    StepSeconds(0.2);
    Hold(true);
    Step(1);
    Hold(false);
    // The trace was not cleared between the taps, so a count of one also proves that the early tap
    // was not saved up and fired later.
    EXPECT_EQ(ShotFrames().size(), 1u);
}

TEST_F(VehicleGunTest, AGateGoesFrom30To10ToMinus10ThenHidesAndIgnoresMore) {
    Load(GunScene(kGate));
    Step(2);
    auto& gate = *Obj("/Gate")->GetComponent<BreakableGate>();
    Gun().Shoot();
    EXPECT_FLOAT_EQ(gate.Health, 10);
    // The gate is centred at z = 20 and is 0.5 thick, so the shot meets its front face at 20 -
    // 0.25 = 19.75.
    ExpectNear(Line().GetPosition(1), {0, 1, 19.75f}, 1e-3f);
    EXPECT_TRUE(Obj("/Gate")->ActiveSelf());
    // No frame passes between the two shots: Shoot() itself does not wait for the interval, which
    // holds back only the button. Health is not clamped at zero, so 10 - 20 gives -10.
    Gun().Shoot();
    EXPECT_FLOAT_EQ(gate.Health, -10);
    EXPECT_FALSE(Obj("/Gate")->ActiveSelf());
    EXPECT_TRUE(Obj("/Debris")->GetComponent<ParticleSystem>()->IsAlive()) << "the debris flies";
    EXPECT_EQ(Obj("/Debris")->GetComponent<ParticleSystem>()->ParticleCount(), 30);
    // A broken gate takes no more, by shot or by hit message.
    Step(1);
    Gun().Shoot();
    gate.TakeDamage(20, {});
    Obj("/Gate")->SendMessage("OnHit", Hit{{}, {}, 20, nullptr});
    EXPECT_FLOAT_EQ(gate.Health, -10);
    // Each hit that counts logs the new health, so the refused ones must leave no line either.
    EXPECT_EQ(Logs(), (std::vector<std::string>{"10", "-10"}));
    ExpectNear(Line().GetPosition(1), {0, 1, 100}, 1e-3f, "the third shot passes where the gate was");
}

TEST_F(VehicleGunTest, ACharacterLosesOneShotsDamageAndOnlyShootableTargetsInRangeAreHit) {
    struct Case {
        const char* what;
        const char* layer;
        float z;
        float healthAfter;
        float lineEnd;  // z of the tracer's far point
    };
    // A hit takes 20 from 100. The box is 1 deep, so its near face is half a unit before z: 29.5
    // for the first case, and 100.5 for the second, just past the range of 100. A miss draws the
    // tracer to full range.
    const Case cases[] = {
        {"shootable, in range", "Shootable", 30, 80, 29.5f},
        {"shootable, beyond 100", "Shootable", 101, 100, 100},
        {"another layer", "Default", 30, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(GunScene(std::string(R"(, {"name": "Man", "layer": ")") + c.layer + R"(", "position": [0, 0, )" +
                      std::to_string(c.z) + R"(], "components": [
            {"type": "BoxCollider", "center": [0, 1, 0], "size": [1, 2, 1]},
            {"type": "CharacterHealth", "DontChangeInitHealth": true}]})"));
        Step(2);
        Gun().Shoot();
        EXPECT_FLOAT_EQ(Obj("/Man")->GetComponent<CharacterHealth>()->Health, c.healthAfter);
        ExpectNear(Line().GetPosition(0), {0, 1, 0}, 1e-4f);
        ExpectNear(Line().GetPosition(1), {0, 1, c.lineEnd}, 1e-3f);
    }
}

TEST_F(VehicleGunTest, TheFlashShowsForAFifthOfTheIntervalAfterEachShot) {
    Load(GunScene(""));
    // Lets the scene run for longer than one interval first, so the press below fires in its very
    // first frame.
    StepSeconds(0.2);
    EXPECT_FALSE(Line().Enabled()) << "off until the first shot";
    Hold(true);
    Step(1);
    Hold(false);
    auto* light = Obj("/Gun")->GetComponent<Light>();
    auto* face = Obj("/FaceLight")->GetComponent<Light>();
    auto* flash = Obj("/Gun")->GetComponent<ParticleSystem>();
    EXPECT_TRUE(Line().Enabled());
    EXPECT_TRUE(light->Enabled());
    EXPECT_TRUE(face->Enabled());
    EXPECT_TRUE(flash->IsPlaying());
    EXPECT_GT(flash->ParticleCount(), 0);
    Step(2);  // 0.033 s >= 0.03 s
    EXPECT_FALSE(Line().Enabled());
    EXPECT_FALSE(light->Enabled());
    EXPECT_FALSE(face->Enabled());
    // Eight frames after the shot, about 0.13 s, are well past the 0.05 s lifetime of the burst's
    // particles.
    Step(6);
    EXPECT_FALSE(flash->IsAlive()) << "the flash's particles are gone";
}

// The car controls with the fire button, an armed police car and an unarmed van.
std::string CarsScene(bool drivePolice, bool driveVan) {
    // The scene has no ground, so the bodies are kinematic and without gravity to stay in place.
    // Only the armed car gets a VehicleFire and the Gun child it refers to; the components array
    // must be closed before the children are added.
    auto car = [](const char* name, bool driven, bool armed) {
        std::string s = std::string(R"({"name": ")") + name + R"(", "position": [)" + (armed ? "0" : "10") +
                        R"(, 0.5, 0], "components": [
            {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
            {"type": "CarController", "isPlayerControlled": )" +
                        (driven ? "true" : "false") + "}";
        if (armed) s += R"(, {"type": "VehicleFire", "playerShooting": {"ref": "Gun"}})";
        s += "]";
        if (armed)
            s += R"(, "children": [{"name": "Gun", "position": [0, 1, 2.5], "components": [
                {"type": "PlayerShooting"}, {"type": "LineRenderer"}]}])";
        return s + "}";
    };
    return std::string(R"({"objects": [)") + car("Police", drivePolice, true) + ", " +
           car("Van", driveVan, false) +
           R"(, {"name": "CarControls", "active": false, "components": [
                {"type": "ButtonVehicleFire", "buttonFire": {"ref": "Fire"}}],
              "children": [{"name": "Fire", "active": false}]}]})";
}

TEST_F(VehicleGunTest, TheFireButtonArmsOnlyTheDrivenArmedCarASecondInAndDisarmsWhenHidden) {
    struct Case {
        const char* what;
        bool police, van;
        bool buttonAfter;
        bool gunAfter;
    };
    // Only a driven car without a gun hides the button. With nobody driving it stays shown, yet
    // the parked police car's gun must remain off.
    const Case cases[] = {
        {"driving the police car", true, false, true, true},
        {"driving the van", false, true, false, false},
        {"driving nothing", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(CarsScene(c.police, c.van));
        Step(2);
        auto* gun = Obj("/Police/Gun")->GetComponent<PlayerShooting>();
        EXPECT_FALSE(gun->Enabled()) << "a car's gun is off from the start";
        Obj("/CarControls")->SetActive(true);
        Step(1);
        EXPECT_TRUE(Obj("/CarControls/Fire")->ActiveSelf()) << "shown at once";
        // With the frame before it this makes about 0.92 s, still short of the one-second check;
        // the next 0.2 s carry the time to about 1.12 s, past it.
        StepSeconds(0.9);
        EXPECT_FALSE(gun->Enabled());
        StepSeconds(0.2);
        EXPECT_EQ(Obj("/CarControls/Fire")->ActiveSelf(), c.buttonAfter);
        EXPECT_EQ(gun->Enabled(), c.gunAfter);
        Obj("/CarControls")->SetActive(false);
        Step(1);
        EXPECT_FALSE(gun->Enabled()) << "disarmed with the controls";
    }
}

}  // namespace
}  // namespace hp::test
