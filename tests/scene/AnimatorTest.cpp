// The animation controller over time (tags, triggers, parameter conditions, exit times, reset,
// layers, disabling), its place in the frame, its load checks, and legacy clip play.
#include <gtest/gtest.h>

#include "Events/Message.h"
#include "NewScripts/ScriptLookup.h"
#include "host/scene/SceneLoader.h"
#include "platform/Animation.h"
#include "platform/Animator.h"
#include "platform/Registry.h"
#include "support/SceneFixture.h"

namespace hp {

// Sets a trigger in its per-frame hook and notes, after all per-frame work, whether the first
// layer then carries the tag: how a script sees the animator within one frame.
class AnimatorProbe : public SceneScript {
public:
    // The scene text binds this with a "ref" of ".", the probe's own object, so the probe drives
    // the Animator beside it.
    Ref<Animator> animator;
    // One string serves as both the parameter to set and the tag to look for, which works because
    // the controller uses "Dance" for both.
    std::string trigger = "Dance";
    // A one-shot request: Update clears it, so a test that sets it gets one SetTrigger call and
    // not one a frame.
    bool fire = false;
    bool taggedAfterFrame = false;
    void Update() override {
        if (fire) animator->SetTrigger(trigger);
        fire = false;
    }
    // Runs after every Update of the frame, so it reads true only if the animator has taken the
    // transition between the two hooks. It is rewritten each frame and holds the latest frame's
    // answer.
    void LateUpdate() override { taggedAfterFrame = animator->GetCurrentAnimatorStateInfo(0).IsTag(trigger); }
};
// Registration lets scene text name the type and bind its field. "animator" is declared as
// required because both hooks use it without a check.
HP_REGISTER(AnimatorProbe, "AnimatorProbe") {
    t.Requires("animator");
    t.Field("animator", &AnimatorProbe::animator);
}

namespace test {
namespace {

// A passer-by's set: idle, a dance of 0.5 s on a trigger, walking while "Speed" is above 0.1,
// arguing for 0.25 s from any state while "Mood" is 2; a second layer always tagged "Dance".
constexpr const char* kController = R"({
  "Parameters": [{"Name": "Dance", "Type": "Trigger"}, {"Name": "Speed", "Type": "Float"},
                 {"Name": "Mood", "Type": "Int"}],
  "Layers": [
    {"Name": "Base", "DefaultState": "Idle",
     "States": [{"Name": "Walk", "Tag": "Move"}, {"Name": "Idle", "Length": 2},
                {"Name": "Dancing", "Tag": "Dance", "Length": 0.5}, {"Name": "Arguing", "Tag": "Argue", "Length": 0.25}],
     "Transitions": [
       {"From": "Idle", "To": "Dancing", "Conditions": [{"Parameter": "Dance"}]},
       {"From": "Dancing", "To": "Idle"},
       {"From": "Idle", "To": "Walk", "Conditions": [{"Parameter": "Speed", "Mode": "Greater", "Threshold": 0.1}]},
       {"From": "Walk", "To": "Idle", "Conditions": [{"Parameter": "Speed", "Mode": "Less", "Threshold": 0.1}]},
       {"From": "Any State", "To": "Arguing", "Conditions": [{"Parameter": "Mood", "Mode": "Equals", "Threshold": 2}]},
       {"From": "Arguing", "To": "Idle", "HasExitTime": true, "ExitTime": 1}]},
    {"Name": "Upper", "States": [{"Name": "Sway", "Tag": "Dance"}]}]})";

// Both arguments are spliced into the JSON as raw text. animatorExtra follows the controller value
// directly, so it must be empty or begin with a comma, as in `, "keepAnimatorStateOnDisable":
// true`.
std::string SceneWith(const std::string& animatorExtra = "", const std::string& controller = kController) {
    return R"({"objects": [{"name": "Walker", "components": [{"type": "Animator", "Controller": )" +
           controller + animatorExtra + R"(}, {"type": "AnimatorProbe", "animator": {"ref": "."}}]}]})";
}

class AnimatorTest : public SceneFixture {
protected:
    // Looks the component up anew on each call, so it stays right after a test loads a second
    // scene. The scene must already hold /Walker with an Animator, as the result is dereferenced
    // unchecked.
    Animator& A() { return *Obj("/Walker")->GetComponent<Animator>(); }
    bool Tagged(const char* tag) { return A().GetCurrentAnimatorStateInfo(0).IsTag(tag); }
    std::string_view State() { return A().GetCurrentAnimatorStateInfo(0).name; }
    // Frames until the first layer stops carrying `tag`, at most `limit`.
    int FramesTagged(const char* tag, int limit = 600) {
        int n = 0;
        // The tag is tested before each step, so a state that is not playing gives 0. A result
        // equal to `limit` means the tag never went away, which keeps a stuck state from hanging
        // the test.
        while (Tagged(tag) && n < limit) {
            Step();
            ++n;
        }
        return n;
    }
};

TEST_F(AnimatorTest, TriggerPlaysATaggedStateForItsLengthOnce) {
    Load(SceneWith());
    Step();
    // "Walk" stands first in the state list, so being in "Idle" shows that DefaultState decides
    // the start and not the list order.
    EXPECT_EQ(State(), "Idle");
    EXPECT_FALSE(Tagged("Dance")) << "only the first layer counts";
    EXPECT_TRUE(A().GetCurrentAnimatorStateInfo(1).IsTag("Dance"));

    // By name, as the banner reaches its animator.
    ASSERT_TRUE(ScriptLookup::Call(&A(), "SetTrigger", std::string("Dance")));
    // One step is enough for the transition. The dance stands at its beginning afterwards, so the
    // count below covers its whole length: 0.5 × 60 = 30 frames. Its way back to Idle has no
    // conditions and no exit time, yet it waits for the state's end.
    Step();
    EXPECT_EQ(State(), "Dancing");
    EXPECT_FALSE(A().IsTriggerSet("Dance")) << "the transition takes the trigger";
    EXPECT_EQ(FramesTagged("Dance"), 30) << "0.5 s at 60 frames a second";
    EXPECT_EQ(State(), "Idle");
    // 120 frames are 2 s, the full length of Idle, so a trigger left set would have had ample time
    // to start the dance again.
    Step(120);
    EXPECT_EQ(State(), "Idle") << "a consumed trigger does not dance again";
}

TEST_F(AnimatorTest, ParameterConditionsAndAPendingTrigger) {
    Load(SceneWith());
    Step();
    A().SetFloat("Speed", 0.5f);
    Step();
    EXPECT_TRUE(Tagged("Move"));
    // No transition of the walk takes the trigger: it waits until one does.
    A().SetTrigger("Dance");
    // The only transition out of Walk needs "Speed" below 0.1, and it is still 0.5, so ten frames
    // change nothing and the trigger must survive all of them.
    Step(10);
    EXPECT_TRUE(Tagged("Move"));
    EXPECT_TRUE(A().IsTriggerSet("Dance"));
    A().SetFloat("Speed", 0.05f);
    // 0.05 is below the 0.1 threshold, so this step leads from Walk to Idle and no further. The
    // waiting trigger is taken from Idle in the next step: one transition a frame here, not a
    // chain.
    Step();
    EXPECT_EQ(State(), "Idle");
    Step();
    EXPECT_TRUE(Tagged("Dance"));
    // Plays out the 30 frames of the dance, so that the next part starts from Idle.
    Step(30);

    // Any state goes to the argument while the integer matches; the argument ends on its own.
    A().SetInteger("Mood", 3);
    // 3 is not 2: "Equals" needs the exact value, not merely one that reaches the threshold.
    Step();
    EXPECT_EQ(State(), "Idle");
    A().SetInteger("Mood", 2);
    Step();
    EXPECT_TRUE(Tagged("Argue"));
    // The condition still holds during these frames. If the any-state transition could enter the
    // state it is already in, the argument would start over each frame and never end.
    Step(5);
    EXPECT_TRUE(Tagged("Argue")) << "not re-entered while it plays";
    // Cleared before the argument ends, as the any-state transition would otherwise start it again
    // from Idle. The state lasts 0.25 × 60 = 15 frames and 5 have passed, which leaves the 10
    // counted below.
    A().SetInteger("Mood", 0);
    EXPECT_EQ(FramesTagged("Argue"), 10) << "0.25 s from the frame it began";
    EXPECT_EQ(State(), "Idle");
}

TEST_F(AnimatorTest, RebindReturnsToTheDefaultStateAndParameters) {
    Load(SceneWith());
    // Speed 1 leads to Walk, while Mood 1 matches no condition: it is there only as a value other
    // than the default for Rebind to clear.
    A().SetFloat("Speed", 1);
    A().SetInteger("Mood", 1);
    Step(3);
    ASSERT_TRUE(Tagged("Move"));
    // Walk has no transition that takes this trigger, so it is still pending when Rebind runs and
    // has to be cleared by it.
    A().SetTrigger("Dance");
    ASSERT_TRUE(ScriptLookup::Call(&A(), "Rebind"));
    // No step lies between the call and these checks: Rebind acts at once and does not wait for
    // the animator's turn in the frame.
    EXPECT_EQ(State(), "Idle");
    EXPECT_FLOAT_EQ(A().GetFloat("Speed"), 0);
    EXPECT_EQ(A().GetInteger("Mood"), 0);
    EXPECT_FALSE(A().IsTriggerSet("Dance"));
    EXPECT_FLOAT_EQ(A().GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
    // With the speed back at 0 and the trigger gone, nothing leads out of Idle. A parameter that
    // was reset in name only would show here as a walk or a dance.
    Step(10);
    EXPECT_EQ(State(), "Idle");
}

TEST_F(AnimatorTest, ATriggerSetInAPerFrameHookShowsLaterInThatFrame) {
    Load(SceneWith());
    Step();
    auto& probe = *Obj("/Walker")->GetComponent<AnimatorProbe>();
    probe.fire = true;
    // Within this one step Update sets the trigger, the animator takes the transition, and
    // LateUpdate sees the tag. If the animator ran before the scripts, the tag would come a frame
    // late.
    Step();
    EXPECT_TRUE(probe.taggedAfterFrame);
}

TEST_F(AnimatorTest, HiddenAnimatorStandsStillAndRestartsUnlessToldToKeepItsState) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keeps its state" : "restarts");
        Load(SceneWith(std::string(R"(, "keepAnimatorStateOnDisable": )") + (keep ? "true" : "false")));
        A().SetTrigger("Dance");
        // Ten frames stop well inside the 30-frame dance, so there is a part-played state to keep
        // or to drop.
        Step(10);
        ASSERT_TRUE(Tagged("Dance"));
        float played = A().GetCurrentAnimatorStateInfo(0).normalizedTime;
        Obj("/Walker")->SetActive(false);
        // 60 frames are twice the length of the dance, so an animator that still ran would have
        // left the state by now.
        Step(60);
        // This holds for the restarting animator too: its old time is still there while hidden, so
        // the restart belongs to being shown again, not to being hidden.
        EXPECT_FLOAT_EQ(A().GetCurrentAnimatorStateInfo(0).normalizedTime, played)
            << "no time passes while hidden";
        Obj("/Walker")->SetActive(true);
        // Checked without a step, so the choice between restart and resume is already made when
        // SetActive returns.
        EXPECT_EQ(State(), keep ? "Dancing" : "Idle");
    }
}

TEST_F(AnimatorTest, UnknownParametersAreIgnoredWithOneWarning) {
    Load(SceneWith());
    // The same unknown name three times over, to tell one warning a name from one warning a call.
    for (int i = 0; i < 3; ++i) A().SetFloat("Sped", 1);
    A().SetFloat("Dance", 1);  // a trigger, not a float
    Step(3);
    EXPECT_EQ(State(), "Idle");
    int warnings = 0;
    // Counts only lines with the quoted name "Sped", so whatever the wrongly typed "Dance" call
    // logs does not disturb the count.
    for (auto& l : Logs())
        if (l.find("\"Sped\"") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(A().IsTriggerSet("Dance"));
}

TEST_F(AnimatorTest, LoadRefusesAControllerThatDoesNotHoldTogether) {
    struct Case {
        const char* controller;
        const char* where;
    };
    // Each controller breaks one rule: links must name known states and parameters, a condition's
    // mode must suit its parameter's type, and names may not repeat within their list. "Speed" is
    // given no type and refuses "If", so the default type is not one that takes that mode.
    const Case cases[] = {
        {R"({"Layers": [{"States": [{"Name": "A"}], "Transitions": [{"From": "A", "To": "B"}]}]})",
         "Controller/Layers/0/Transitions/0/To"},
        {R"({"Layers": [{"States": [{"Name": "A"}], "Transitions": [{"From": "X", "To": "A"}]}]})",
         "Controller/Layers/0/Transitions/0/From"},
        {R"({"Layers": [{"States": [{"Name": "A"}], "Transitions": [{"From": "A", "To": "A",
             "Conditions": [{"Parameter": "Nope"}]}]}]})",
         "Controller/Layers/0/Transitions/0/Conditions/0/Parameter"},
        {R"({"Parameters": [{"Name": "Speed"}], "Layers": [{"States": [{"Name": "A"}], "Transitions": [
             {"From": "A", "To": "A", "Conditions": [{"Parameter": "Speed", "Mode": "If"}]}]}]})",
         "Controller/Layers/0/Transitions/0/Conditions/0/Mode"},
        {R"({"Parameters": [{"Name": "Go", "Type": "Trigger"}], "Layers": [{"States": [{"Name": "A"}], "Transitions": [
             {"From": "A", "To": "A", "Conditions": [{"Parameter": "Go", "Mode": "Greater"}]}]}]})",
         "Controller/Layers/0/Transitions/0/Conditions/0/Mode"},
        {R"({"Layers": [{"States": [{"Name": "A"}, {"Name": "A"}]}]})", "Controller/Layers/0/States/1/Name"},
        {R"({"Layers": [{"DefaultState": "B", "States": [{"Name": "A"}]}]})",
         "Controller/Layers/0/DefaultState"},
        {R"({"Parameters": [{"Name": "P"}, {"Name": "P", "Type": "Int"}]})", "Controller/Parameters/1/Name"},
        {R"({"Parameters": [{"Name": "P", "Type": "Bool"}]})", "Controller/Parameters/0/Type"},
        {R"({"Layer": []})", "Controller/Layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        try {
            Load(SceneWith("", c.controller));
            // Reached only when Load did not throw, which is the failure this test looks for.
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            // The closing colon pins the end of the path: "Controller/Layer:" is not found in a
            // message about "Controller/Layers", and an error reported deeper down does not match
            // its parent.
            EXPECT_NE(std::string(e.what()).find(std::string("/objects/0/components/0/") + c.where + ":"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(AnimatorTest, BannerAnimatorTakesTheMessageAndSaveTriggers) {
    Load(R"({"objects": [
        {"name": "Banner", "active": false, "components": [{"type": "Animator", "Controller": {
          "Parameters": [{"Name": "Message", "Type": "Trigger"}, {"Name": "Save", "Type": "Trigger"}],
          "Layers": [{"States": [{"Name": "Hidden"}, {"Name": "In", "Tag": "Message"}, {"Name": "Saved", "Tag": "Save"}],
            "Transitions": [{"From": "Any State", "To": "In", "Conditions": [{"Parameter": "Message"}]},
                            {"From": "Any State", "To": "Saved", "Conditions": [{"Parameter": "Save"}]}]}]}}]},
        {"name": "Events", "components": [{"type": "Message", "messageObj": {"ref": "/Banner"}}]}]})");
    Step();
    auto& message = *Obj("/Events")->GetComponent<Message>();
    auto& banner = *Obj("/Banner")->GetComponent<Animator>();
    message.MessageAnimation("Be on the alert.");
    Step();
    EXPECT_TRUE(banner.GetCurrentAnimatorStateInfo(0).IsTag("Message"));
    message.MessageSave();
    // The any-state transition leads straight from "In" to "Saved", so a save need not wait for
    // the message state to end.
    Step();
    EXPECT_TRUE(banner.GetCurrentAnimatorStateInfo(0).IsTag("Save"));
}

// ---------------------------------------------------------------- legacy clips

class LegacyAnimationTest : public SceneFixture {
protected:
    Animation& Anim() { return *Obj("/Panel")->GetComponent<Animation>(); }
    // `extra` lands right after the clip list inside the component, so it must be empty or begin
    // with a comma.
    void LoadPanel(const std::string& extra) {
        Load(R"({"objects": [{"name": "Panel", "components": [{"type": "Animation",
            "Clips": [{"Name": "Open", "Length": 0.5}, {"Name": "Glow", "Length": 1, "Loop": true}])" +
             extra + "}]}]}");
    }
};

TEST_F(LegacyAnimationTest, PlaysTheDefaultClipWhenShownAndStopsAtItsEnd) {
    LoadPanel("");
    EXPECT_TRUE(Anim().IsPlaying("Open")) << "the first clip is the default one";
    // 29 frames are 0.483 s, just short of the clip's 0.5 s; the single step after them reaches
    // the end. Together they pin the length to the frame.
    Step(29);
    EXPECT_TRUE(Anim().IsPlaying());
    Step();
    EXPECT_FALSE(Anim().IsPlaying()) << "0.5 s at 60 frames a second";

    // Shown again: from the start.
    Obj("/Panel")->SetActive(false);
    // Hiding and showing is enough to start the clip again, with no call to Play, even though it
    // had already run to its end.
    Obj("/Panel")->SetActive(true);
    EXPECT_TRUE(Anim().IsPlaying("Open"));
    EXPECT_FLOAT_EQ(Anim().Time(), 0);
}

TEST_F(LegacyAnimationTest, PlaysNamedClipsLoopsAndStops) {
    // "Glow" is second in the list, so playing it without a name below shows that "Clip" overrides
    // the first-clip default.
    LoadPanel(R"(, "Clip": "Glow", "PlayAutomatically": false)");
    EXPECT_FALSE(Anim().IsPlaying());
    ASSERT_TRUE(Anim().Play());
    EXPECT_TRUE(Anim().IsPlaying("Glow"));
    // 150 frames are 2.5 s: two full rounds of the 1 s clip and half of a third, hence the time of
    // 0.5 rather than 2.5.
    Step(150);
    EXPECT_TRUE(Anim().IsPlaying("Glow")) << "a looping clip goes on";
    EXPECT_NEAR(Anim().Time(), 0.5f, 1e-3f);

    // By name, as a scene binding calls it; a new clip replaces the playing one.
    ASSERT_TRUE(Rt().CallOp(Anim(), "Play", std::string("Open")));
    EXPECT_TRUE(Anim().IsPlaying("Open"));
    EXPECT_FALSE(Anim().IsPlaying("Glow"));
    // An unknown name makes Play return false and write a log line, but it must not stop what is
    // playing.
    EXPECT_FALSE(Anim().Play("Close"));
    EXPECT_TRUE(Anim().IsPlaying("Open")) << "an unknown clip leaves the playing one";
    EXPECT_FALSE(Logs().empty());
    Anim().Stop();
    EXPECT_FALSE(Anim().IsPlaying());
    Step(5);
    EXPECT_FALSE(Anim().IsPlaying());
}

}  // namespace
}  // namespace test
}  // namespace hp
