// Frame order, lifecycle, routines, delayed calls, messages and scene replacement.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneScript.h"
#include "platform/Time.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Spins for a while in one hook, so the frame's timing has something to split.
void Spin(double seconds) {
    // A steady clock, so a change of the wall clock cannot stretch or cut the wait. The loop may
    // run longer than asked but not shorter, which is why the timing test can rely on its lower
    // bounds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {}
}
class BusyThinker : public SceneScript {
public:
    // Far longer than the others' work, so that a busy machine holding the thread for a while
    // cannot make the others look as if they had taken the AI's time.
    void Update() override { Spin(0.060); }
    // Runs inside a physics step, so this time would show up as physics if it were not taken out.
    void FixedUpdate() override { Spin(0.040); }
};
// The ordinary script next to the thinker; its 5 ms must turn up in the scripts' share and the
// thinker's 60 ms must not.
class BusyScript : public SceneScript {
public:
    void Update() override { Spin(0.005); }
};

// Global because the runtime creates the probes and the tests only read what they left. The order
// of the entries is the order in which the hooks ran.
std::vector<std::string> g_events;

// Writes entries such as "a:update@2": label, hook and the frame count at that moment. A hook that
// runs between two frames carries the number of the frame before it.
void Note(const std::string& who, const std::string& what) {
    g_events.push_back(who + ":" + what + "@" + std::to_string(Time::FrameCount()));
}

// Notes the hooks it is called for. It overrides each one except the triggers, and a static_assert
// below holds it to that, so a hook added to SceneScript has to be added here as well.
class Probe : public SceneScript {
public:
    std::string label = "p";
    bool spawnInUpdate = false;
    Ref<SceneObject> spawnTemplate;

    void Awake() override { Note(label, "awake"); }
    void OnEnable() override { Note(label, "enable"); }
    void OnDisable() override { Note(label, "disable"); }
    // Both routines begin here, and Start runs once in a script's life. Whatever stops them, such
    // as hiding the object, stops them for good.
    void Start() override {
        Note(label, "start");
        StartRoutine(Frames());
        StartRoutine(EndOfFrames());
    }
    void FixedUpdate() override { Note(label, "fixed"); }
    void Update() override {
        Note(label, "update");
        if (spawnInUpdate && spawnTemplate) {
            // Cleared before the copy is made, so one spawner makes one copy and not one in each
            // frame.
            spawnInUpdate = false;
            Scene::Instantiate(*spawnTemplate);
        }
    }
    void LateUpdate() override { Note(label, "late"); }
    void OnGUI() override { Note(label, "gui"); }
    void OnDestroy() override { Note(label, "destroy"); }
    // Waits before it notes anything, so its first entry comes in the frame after it started. It
    // has no end of its own and runs until it is stopped or its object goes.
    Routine Frames() {
        while (true) {
            co_await NextFrame{};
            Note(label, "routine");
        }
    }
    // Started in Start, this already resumes at the end of the same frame, after the gui hook.
    Routine EndOfFrames() {
        while (true) {
            co_await EndOfFrame{};
            Note(label, "eof");
        }
    }
    void Ping() { Note(label, "ping"); }
    void PingWith(std::string s) { Note(label, "ping " + s); }
};

// Switches another object's probe on from its Start.
class Waker : public SceneScript {
public:
    Ref<SceneObject> target;
    void Start() override {
        // A target that is gone is passed over, but one that exists must carry a Probe, since the
        // component is used without a check.
        if (SceneObject* o = target.Get()) o->GetComponent<Probe>()->SetEnabled(true);
    }
};

// Picks one label's hooks in one frame and strips both ends: for "a" and 2, "a:update@2" becomes
// "update". The colon and the @ are part of the match, so label "a" does not catch "ab" and frame
// 2 does not catch 12.
std::vector<std::string> EventsOf(const std::string& who, uint64_t frame) {
    std::vector<std::string> out;
    std::string suffix = "@" + std::to_string(frame);
    for (auto& e : g_events)
        if (e.rfind(who + ":", 0) == 0 && e.size() > suffix.size() &&
            e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e.substr(who.size() + 1, e.size() - who.size() - 1 - suffix.size()));
    return out;
}

class RuntimeTest : public SceneFixture {
protected:
    RuntimeTest() { _options.timeFrames = true; }  // the overlay's frame timing, as in a window
    void SetUp() override {
        // The list outlives a test, so it is emptied before anything of the new one can note an
        // event.
        g_events.clear();
        SceneFixture::SetUp();
    }
};

TEST_F(RuntimeTest, FrameRunsHooksInTheDocumentedOrder) {
    Load(R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]}]})");
    // Loading wakes and enables the script at once, still in frame 0; Start waits for the first
    // frame.
    EXPECT_EQ(EventsOf("a", 0), (std::vector<std::string>{"awake", "enable"}));
    Step(1);
    // 1/60 s is less than one physics step, so no fixed hook yet; the first routine waits resume next frame.
    EXPECT_EQ(EventsOf("a", 1), (std::vector<std::string>{"start", "update", "late", "gui", "eof"}));
    Step(1);
    // Two frames make about 33 ms, more than one 20 ms step, so one fixed hook runs and about 13
    // ms are carried over. The waiting routine resumes between update and late.
    EXPECT_EQ(EventsOf("a", 2),
              (std::vector<std::string>{"fixed", "update", "routine", "late", "gui", "eof"}));
}

// Scripts with only some hooks: the frame visits each script for the hooks its type has, in
// creation order, whatever was disabled, enabled or destroyed between.
class UpdateOnly : public SceneScript {
public:
    std::string label;
    void Update() override { Note(label, "update"); }
};
class LateOnly : public SceneScript {
public:
    std::string label;
    void LateUpdate() override { Note(label, "late"); }
};
class Quiet : public SceneScript {};
class HiddenHook : public SceneScript {
    void Update() override {}  // private: the runtime cannot tell, so it visits
};
// The set of hooks is worked out from the type at compile time, so a mistake here stops the build
// rather than a test.
static_assert(ScriptHooksOf<Quiet>() == 0);
static_assert(ScriptHooksOf<UpdateOnly>() == kHookUpdate);
static_assert(ScriptHooksOf<LateOnly>() == kHookLateUpdate);
static_assert(ScriptHooksOf<Probe>() == kAllHooks - kHookTriggers);
// The bit must be set when in doubt: a needless visit costs little, but a missing one would mean
// the hook is silently not called.
static_assert(ScriptHooksOf<HiddenHook>() & kHookUpdate);
static_assert(ScriptHooksOf<Collider>() == 0);

TEST_F(RuntimeTest, HookListsKeepCreationOrderThroughEnableDisableAndDestroy) {
    Load(R"({"objects": []})");
    std::vector<SceneScript*> made;
    for (int i = 0; i < 6; ++i) {
        SceneObject* o = Rt().CreateObject("o" + std::to_string(i));
        // Even numbers update and odd ones late-update, so each hook's list holds only some of the
        // objects and its order can be told from the order of creation.
        if (i % 2 == 0) {
            auto* u = o->AddComponent<UpdateOnly>();
            u->label = std::to_string(i);
            made.push_back(u);
        } else {
            auto* l = o->AddComponent<LateOnly>();
            l->label = std::to_string(i);
            made.push_back(l);
        }
        // A script without hooks on each object must neither show up nor disturb the order of the
        // others.
        o->AddComponent<Quiet>();
    }
    // Runs one frame and returns its entries without the frame number, such as "0:update", so the
    // same list can be compared whichever frame it is.
    auto frame = [&] {
        g_events.clear();
        Step(1);
        std::vector<std::string> order;
        for (auto& e : g_events) order.push_back(e.substr(0, e.find('@')));
        return order;
    };
    EXPECT_EQ(frame(),
              (std::vector<std::string>{"0:update", "2:update", "4:update", "1:late", "3:late", "5:late"}));
    made[2]->SetEnabled(false);
    made[1]->Object()->SetActive(false);
    Scene::Destroy(made[4]->Object());
    // Object 4 still updates, because Destroy takes effect at the end of this frame. The other two
    // dropped out at once, 2 by its script and 1 by its object.
    EXPECT_EQ(frame(), (std::vector<std::string>{"0:update", "4:update", "3:late", "5:late"}));
    made[1]->Object()->SetActive(true);
    made[2]->SetEnabled(true);
    auto* late = Rt().CreateObject("late")->AddComponent<UpdateOnly>();
    late->label = "n";
    // Scripts 2 and 1 are back in their old places rather than at the end, 4 is gone, and the new
    // one comes after the older updates.
    EXPECT_EQ(frame(),
              (std::vector<std::string>{"0:update", "2:update", "n:update", "1:late", "3:late", "5:late"}));
}

TEST_F(RuntimeTest, ObjectMadeDuringUpdateStartsNextFrameBeforeItsFirstUpdate) {
    Load(R"({"objects": [
        {"name": "Spawner", "components": [{"type": "TestProbe", "label": "s", "spawnInUpdate": true,
                                             "spawnTemplate": {"ref": "/Template"}}]},
        {"name": "Template", "active": false, "components": [{"type": "TestProbe", "label": "t"}]}]})");
    EXPECT_TRUE(EventsOf("t", 0).empty()) << "scripts of inactive objects are not created";
    Step(1);
    EXPECT_EQ(EventsOf("t", 1), std::vector<std::string>{}) << "the copy keeps the template's inactive flag";
    // Show the copy: it wakes at once and starts before its first update of the next frame.
    SceneObject* copy = nullptr;
    // The copy has the template's name and is inactive, so looking it up by name would not do;
    // this walk visits inactive objects too, and the comparison leaves out the template itself.
    Rt().ForEachObject([&](SceneObject& o) {
        if (o.Name() == "Template" && &o != Obj("/Template")) copy = &o;
    });
    ASSERT_NE(copy, nullptr);
    copy->SetActive(true);
    EXPECT_EQ(EventsOf("t", 1), (std::vector<std::string>{"awake", "enable"}));
    Step(1);
    auto f2 = EventsOf("t", 2);
    ASSERT_GE(f2.size(), 2u);
    // Start comes even before the physics step of that frame, so a fixed hook can count on what
    // Start prepared.
    EXPECT_EQ(f2[0], "start");
    EXPECT_EQ(f2[1], "fixed");
}

TEST_F(RuntimeTest, AWaitingScriptStartsTheFrameAfterItIsSwitchedOnHoweverLongItWaited) {
    Load(R"({"objects": [
        {"name": "Off", "components": [{"type": "TestProbe", "label": "off", "enabled": false}]},
        {"name": "Hidden", "active": false, "components": [{"type": "TestProbe", "label": "hidden"}]},
        {"name": "Late", "components": [{"type": "TestProbe", "label": "late", "enabled": false}]},
        {"name": "Waker", "active": false, "components": [{"type": "TestWaker", "target": {"ref": "/Late"}}]}]})");
    // Several frames pass with the script off, to show that a wait of more than one frame does not
    // lose its Start.
    Step(5);
    EXPECT_TRUE(EventsOf("off", Time::FrameCount()).empty());
    Obj("/Off")->GetComponent<Probe>()->SetEnabled(true);
    Step(1);
    EXPECT_EQ(EventsOf("off", Time::FrameCount()).at(0), "start");
    Step(3);
    Obj("/Hidden")->SetActive(true);
    Step(1);
    EXPECT_EQ(EventsOf("hidden", Time::FrameCount()).at(0), "start");
    // Switched on by a Start later in the same pass: it starts in the next one.
    Obj("/Waker")->SetActive(true);
    Step(1);
    // Only the enable: an update in this frame would have run before the script's Start.
    EXPECT_EQ(EventsOf("late", Time::FrameCount()), (std::vector<std::string>{"enable"}));
    Step(1);
    EXPECT_EQ(EventsOf("late", Time::FrameCount()).at(0), "start");
}

TEST_F(RuntimeTest, DeactivationDisablesAndStopsRoutines) {
    Load(R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]}]})");
    Step(2);
    Obj("/A")->SetActive(false);
    // The hook runs inside SetActive, not in the next frame, so it is stamped with frame 2.
    EXPECT_EQ(g_events.back(), "a:disable@2");
    Step(1);
    EXPECT_TRUE(EventsOf("a", 3).empty());
    // This enable is stamped with frame 3, as no new frame has begun, and is therefore missing
    // from frame 4's list below.
    Obj("/A")->SetActive(true);
    Step(1);
    // Back on: enabled again, but the routines it had are gone and Start does not run twice.
    EXPECT_EQ(EventsOf("a", 4), (std::vector<std::string>{"fixed", "update", "late", "gui"}));
}

TEST_F(RuntimeTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    Load(R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]}]})");
    Step(1);
    SceneObject* a = Obj("/A");
    // A handle rather than a plain pointer, because it is read again after the component is gone.
    Ref<Component> probe = a->GetComponent<Probe>();
    Scene::Destroy(probe.Get());
    EXPECT_NE(a->GetComponent<Probe>(), nullptr) << "still there until the frame ends";
    EXPECT_NE(Scene::FindFirst<Probe>(), nullptr);
    Step(1);
    EXPECT_FALSE(probe) << "handles read none once the target is gone";
    EXPECT_EQ(a->GetComponent<Probe>(), nullptr);
    auto f2 = EventsOf("a", 2);
    // The component lives through its last frame and its destroy hook closes it, after the late,
    // gui and end-of-frame entries.
    EXPECT_EQ(f2.back(), "destroy");

    Ref<SceneObject> ra = a;
    Scene::Destroy(a, 0.5f);
    // The checks stand 0.1 s to either side of the 0.5 s delay, so the rounding to whole frames
    // does not matter.
    StepSeconds(0.4);
    EXPECT_TRUE(ra);
    StepSeconds(0.2);
    EXPECT_FALSE(ra);
}

TEST_F(RuntimeTest, SceneLoadReplacesTheSceneButSurvivorsStay) {
    Load(R"({"objects": [{"name": "Keep", "survivesLoad": true}, {"name": "Go"}]})");
    // The load destroys Go, so only handles can be asked afterwards which of the two is left.
    Ref<SceneObject> keep = Obj("/Keep"), go = Obj("/Go");
    ASSERT_TRUE(Scene::LoadScene("demo"));
    EXPECT_EQ(Scene::ActiveSceneName(), "test") << "the load happens at the end of the frame";
    Step(1);
    EXPECT_EQ(Scene::ActiveSceneName(), "demo");
    EXPECT_TRUE(keep);
    EXPECT_FALSE(go);
    EXPECT_NE(Obj("/Ticker"), nullptr);
    auto scenes = Trace("scene");
    // One entry for the test's own scene and one for demo; a load that ran twice would show here.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[1]["name"], "demo");
    // The level clock starts again with the load, and since that happens at the end of the frame
    // no time has been added yet.
    EXPECT_NEAR(Time::TimeSinceLevelLoad(), 0.0, 1e-9);
}

TEST_F(RuntimeTest, UnknownSceneIsRefusedAndTheSceneStays) {
    Load(R"({"objects": [{"name": "A"}]})");
    for (const char* bad : {"no-such-scene", "../demo", "scenes/demo", ""}) {
        EXPECT_FALSE(Scene::LoadScene(bad)) << bad;
        // The refusal comes at once, and the frame after it shows that nothing was left waiting
        // for the frame's end.
        Step(1);
        EXPECT_EQ(Scene::ActiveSceneName(), "test");
        EXPECT_NE(Obj("/A"), nullptr);
    }
    // One log line for each of the four refused names.
    EXPECT_EQ(Logs().size(), 4u);
}

TEST_F(RuntimeTest, MessagesReachEveryScriptAndUnknownOnesAreIgnored) {
    Load(R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "label": "a"},
                                                      {"type": "TestProbe", "label": "b"}]}]})");
    Obj("/A")->SendMessage("Ping");
    Obj("/A")->SendMessage("PingWith", std::string("x"));
    // No script has this name, so neither the call nor its argument may have an effect.
    Obj("/A")->SendMessage("NobodyHasThis", 3);
    EXPECT_EQ(EventsOf("a", 0).back(), "ping x");
    EXPECT_EQ(EventsOf("b", 0).back(), "ping x");
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "a:ping@0"), 1);
}

TEST_F(RuntimeTest, ClocksAndPhysicsStepsFollowTheirDefinitions) {
    Load(R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]}]})");
    Step(1);
    const double t0 = Time::TimeSinceStart(), r0 = Time::RealtimeSinceStartup();
    const double l0 = Time::TimeSinceLevelLoad();
    Time::SetTimeScale(0.5f);
    // 0.1 s at half speed: the unscaled delta stays 0.1 and the scaled one is 0.05.
    Rt().Frame(0.1f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.05f);
    Rt().Frame(2.0f);  // a stall counts as 1/3 s at most
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.5f / 3.0f);
    EXPECT_NEAR(Time::TimeSinceStart() - t0, 0.05 + 0.5 / 3.0, 1e-6);
    EXPECT_NEAR(Time::TimeSinceLevelLoad() - l0, 0.05 + 0.5 / 3.0, 1e-6);
    // The real-time clock adds the capped 1/3 s as well, not the full 2 s: 0.1 + 0.333 = 0.433.
    // The scaled clocks above moved by half of that.
    EXPECT_NEAR(Time::RealtimeSinceStartup() - r0, 0.1 + 1.0 / 3.0, 1e-6);
    EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.02f);

    // At most 8 physics steps a frame, and a long frame leaves no burst of catch-up steps behind.
    Time::SetTimeScale(1.0f);
    auto fixedSteps = [&] {
        auto e = EventsOf("a", Time::FrameCount());
        return std::count(e.begin(), e.end(), "fixed");
    };
    Rt().Frame(1.0f / 3.0f);
    // A third of a second would hold 16 steps of 0.02 s; the limit cuts them to 8.
    EXPECT_EQ(fixedSteps(), 8);
    Rt().Frame(0.03f);
    // 0.03 s has room for one step. If the 8 steps cut off above were still owed, there would be
    // more here.
    EXPECT_EQ(fixedSteps(), 1);
    Time::SetTimeScale(0.0f);
    Rt().Frame(0.1f);
    EXPECT_EQ(fixedSteps(), 0) << "no physics while time stands still";
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.1f);
}

TEST_F(RuntimeTest, FindingByTagNameAndKindSkipsInactiveAndDestroyedObjects) {
    Load(R"({"objects": [
        {"name": "Hidden", "tag": "Enemy", "active": false, "components": [{"type": "TestProbe"}]},
        {"name": "Group", "active": false, "children": [{"name": "Inner", "tag": "Enemy"}]},
        {"name": "E1", "tag": "Enemy", "components": [{"type": "TestProbe", "enabled": false}]},
        {"name": "E2", "tag": "Enemy", "children": [{"name": "Inner", "tag": "Enemy"}]}]})");
    EXPECT_EQ(Scene::FindWithTag("Enemy"), Obj("/E1")) << "the first active one in scene order";
    // Hidden and the Inner under Group are left out, and the children of active objects are
    // included, in scene order.
    EXPECT_EQ(Scene::FindAllWithTag("Enemy"),
              (std::vector<SceneObject*>{Obj("/E1"), Obj("/E2"), Obj("/E2/Inner")}));
    EXPECT_EQ(Scene::FindWithTag("Nobody"), nullptr);
    EXPECT_EQ(Scene::Find("Hidden"), nullptr);
    EXPECT_EQ(Scene::Find("Inner"), Obj("/E2/Inner"))
        << "an active object under an inactive parent is inactive";
    EXPECT_EQ(Scene::Find("/Group/Inner"), nullptr);
    // A disabled script on an active object is still found; one on an inactive object is not.
    EXPECT_EQ(Scene::FindFirst<Probe>(), Obj("/E1")->GetComponent<Probe>());
    EXPECT_EQ(Scene::FindAll<Probe>().size(), 1u);
    Scene::DestroyImmediate(Obj("/E1"));
    EXPECT_EQ(Scene::FindWithTag("Enemy"), Obj("/E2"));
    // The only other probe in the scene text sits on the inactive Hidden, which does not count.
    EXPECT_EQ(Scene::FindFirst<Probe>(), nullptr);
    Obj("/Group")->SetActive(true);
    EXPECT_EQ(Scene::Find("/Group/Inner"), Obj("/Group/Inner"));
}

// Routines and delayed calls against the time scale.
class Waiter : public SceneScript {
public:
    // Each counter belongs to one kind of wait, so a test can tell which of them has ended.
    int scaled = 0, real = 0, invoked = 0, until = 0;
    bool flag = false;
    void Start() override {
        StartRoutine(Scaled());
        StartRoutine(Real());
        StartRoutine(Until());
        // Goes by name, so it needs the "Hit" registered at the end of the file.
        Invoke("Hit", 1.0f);
    }
    Routine Scaled() {
        co_await WaitSeconds{1.0f};
        ++scaled;
    }
    Routine Real() {
        co_await WaitRealSeconds{1.0f};
        ++real;
    }
    // Reaches 1 once the flag is set and 2 once Child has ended, which lets a test see the parent
    // held up in between.
    Routine Until() {
        co_await WaitUntil{[this] { return flag; }};
        ++until;
        co_await Child();
        ++until;
    }
    Routine Child() {
        co_await NextFrame{};
        co_await NextFrame{};
    }
    void Hit() { ++invoked; }
};

TEST_F(RuntimeTest, ScaledWaitsFollowTheTimeScaleAndRealWaitsDoNot) {
    struct Case {
        float scale;
        bool scaledDone;
    };
    // The tiny scale is a case of its own: time does move, but after 1.1 real seconds only about a
    // millionth of a scaled second has gone by.
    for (Case c : {Case{1.0f, true}, Case{1e-6f, false}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.scale);
        // A fresh scene for each scale, so the counters start from zero again.
        Load(R"({"objects": [{"name": "W", "components": [{"type": "TestWaiter"}]}]})");
        Time::SetTimeScale(c.scale);
        auto* w = Obj("/W")->GetComponent<Waiter>();
        StepSeconds(0.9);
        EXPECT_EQ(w->real, 0);
        StepSeconds(0.2);
        EXPECT_EQ(w->real, 1);
        EXPECT_EQ(w->scaled, c.scaledDone ? 1 : 0);
        EXPECT_EQ(w->invoked, c.scaledDone ? 1 : 0);
        // The scale is shared state and would slow down or stop whatever steps next.
        Time::SetTimeScale(1.0f);
    }
}

TEST_F(RuntimeTest, ConditionWaitsAndNestedRoutines) {
    Load(R"({"objects": [{"name": "W", "components": [{"type": "TestWaiter"}]}]})");
    auto* w = Obj("/W")->GetComponent<Waiter>();
    Step(3);
    EXPECT_EQ(w->until, 0);
    w->flag = true;
    // The flag is seen in this frame; the parent counts 1 and goes on into Child, which begins its
    // first wait.
    Step(1);
    EXPECT_EQ(w->until, 1);
    Step(1);
    EXPECT_EQ(w->until, 1) << "the child routine still waits its second frame";
    Step(2);
    EXPECT_EQ(w->until, 2);
}

TEST_F(RuntimeTest, StoppingRoutinesByNameAndOnDestroy) {
    Load(R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]}]})");
    Step(1);
    auto* p = Obj("/A")->GetComponent<Probe>();
    // Already holds the two routines the probe's Start began, one of them Frames.
    size_t before = Rt().RoutineCount();
    EXPECT_TRUE(p->StartRoutine("Frames"));
    EXPECT_EQ(Rt().RoutineCount(), before + 1);
    p->StopRoutine("Frames");
    Step(1);
    // Only the routine started by name is gone. The Frames that Start began from the method itself
    // still runs, or the count would be one lower.
    EXPECT_EQ(Rt().RoutineCount(), before);
    Scene::Destroy(Obj("/A"));
    Step(1);
    EXPECT_EQ(Rt().RoutineCount(), 0u);
}

TEST_F(RuntimeTest, DelayedCallsRepeatAndCancel) {
    Load(R"({"objects": [{"name": "W", "components": [{"type": "TestWaiter"}]}]})");
    auto* w = Obj("/W")->GetComponent<Waiter>();
    Step(1);
    // Takes away the call Start had set for 1 s, which would otherwise add a fourth hit below.
    w->CancelInvoke("Hit");
    w->InvokeRepeating("Hit", 0.5f, 0.25f);
    EXPECT_TRUE(w->IsInvoking("Hit"));
    StepSeconds(1.02);  // 0.5, 0.75, 1.0
    EXPECT_EQ(w->invoked, 3);
    // Without a name this cancels all of the script's delayed calls.
    w->CancelInvoke();
    StepSeconds(1.0);
    EXPECT_EQ(w->invoked, 3);
}

// Routines that await other routines, and routines whose object goes away under them.
class Nester : public SceneScript {
public:
    // The -1 tells a parent that was not resumed from one that was resumed before Slow had
    // counted.
    int slow = 0, after = 0, slowSeenAfter = -1;
    Routine Quick() { co_return; }  // ends without waiting
    Routine Slow() {
        co_await NextFrame{};
        ++slow;
        co_await NextFrame{};
        ++slow;
    }
    Routine Sequence() {
        co_await Quick();
        co_await Slow();
        // Reads how far Slow had come when the parent resumed: 2 means that the parent waited for
        // its end.
        slowSeenAfter = slow;
        ++after;
    }
    Routine StopsAllAtItsEnd() {
        co_await NextFrame{};
        StopAllRoutines();
    }
    Routine Outer() {
        co_await StopsAllAtItsEnd();
        ++after;
    }
    // Going inactive does not cut the running code short; the routine carries on as far as the
    // await, and there neither Slow nor the line after it may run.
    Routine HidesItsObject() {
        Object()->SetActive(false);
        co_await Slow();
        ++after;
    }
    Routine DestroysItsObject() {
        Scene::DestroyImmediate(Object());
        co_await Slow();
        ++after;
    }
};

TEST_F(RuntimeTest, AwaitedRoutinesResumeTheirParentOnlyWhenTheyEnd) {
    Load(R"({"objects": [{"name": "N", "components": [{"type": "TestNester"}]}]})");
    auto* n = Obj("/N")->GetComponent<Nester>();
    // A child that ends at once must not later cut short the wait for the next child.
    n->StartRoutine(n->Sequence());
    Step(5);
    EXPECT_EQ(n->after, 1);
    EXPECT_EQ(n->slowSeenAfter, 2) << "the parent went on before its second child ended";
    // A child whose last act stops every routine of its script: both go, the parent never resumes.
    n->StartRoutine(n->Outer());
    Step(3);
    // Still the 1 from Sequence: Outer was stopped while it waited and did not add its own.
    EXPECT_EQ(n->after, 1);
    EXPECT_EQ(Rt().RoutineCount(), 0u);
}

TEST_F(RuntimeTest, NoRoutineRunsOnAnInactiveOrDestroyedObject) {
    Load(R"({"objects": [{"name": "N", "components": [{"type": "TestNester"}]},
                         {"name": "M", "components": [{"type": "TestNester"}]}]})");
    auto* n = Obj("/N")->GetComponent<Nester>();
    Obj("/N")->SetActive(false);
    // Empties the log, so that the count below holds the three refusals alone.
    ClearTrace();
    // The three ways to start a routine, by value, by name and by message, must all refuse on an
    // inactive object.
    EXPECT_FALSE(n->StartRoutine(n->Slow()));
    EXPECT_FALSE(n->StartRoutine("Slow"));
    Obj("/N")->SendMessage("Slow");
    EXPECT_EQ(Rt().RoutineCount(), 0u);
    EXPECT_EQ(Logs().size(), 3u) << "each refusal says so";
    Obj("/N")->SetActive(true);
    Step(3);
    // Refused routines are dropped, not kept back until the object is active again.
    EXPECT_EQ(n->slow, 0);

    // A routine that hides or destroys its own object and then awaits another routine stops there.
    n->StartRoutine(n->HidesItsObject());
    Step(3);
    Obj("/N")->SetActive(true);
    Step(3);
    // Making the object active again does not revive the routine that hid it.
    EXPECT_EQ(n->slow, 0);
    EXPECT_EQ(n->after, 0);
    auto* m = Obj("/M")->GetComponent<Nester>();
    Ref<Component> alive = m;
    m->StartRoutine(m->DestroysItsObject());
    Step(3);
    EXPECT_FALSE(alive);
    EXPECT_EQ(Rt().RoutineCount(), 0u);
}

// The overlay's AI line: AI scripts' hooks are counted as AI wherever they run (per-frame and
// physics steps), and taken out of the scripts' and the physics' share.
TEST_F(RuntimeTest, AiScriptsAreTimedApartFromTheOtherScriptsAndPhysics) {
    Load(R"({"objects": [{"name": "Brain", "components": [{"type": "TestBusyThinker"}]},
                         {"name": "Other", "components": [{"type": "TestBusyScript"}]}]})");
    Step(2);
    // The two frames before left about 13 ms over; with these 20 ms that is 33 ms, enough for one
    // step and not for two.
    Rt().Frame(Runtime::kFixedDt);  // one physics step
    // The thinker spends 60 ms in its update and 40 ms in its physics step, which gives the 100 ms
    // expected as the AI's share.
    const Runtime::FrameTimes& t = Rt().LastFrameTimes();
    // Loose bounds: a busy machine may hold the thread for a few milliseconds anywhere.
    EXPECT_GE(t.ai, 0.100);
    EXPECT_GE(t.scripts, 0.005);
    EXPECT_LT(t.scripts, 0.050) << "without the AI's 60 ms";
    EXPECT_LT(t.physics, 0.035) << "without the AI's 40 ms physics step";
    // The shares do not overlap, so the frame as a whole must be at least as long as their sum.
    EXPECT_GE(t.total, t.ai + t.scripts);
}

}  // namespace
}  // namespace hp::test

using hp::test::BusyScript;
using hp::test::BusyThinker;
using hp::test::Nester;
using hp::test::Probe;
using hp::test::Waiter;
using hp::test::Waker;
// Field names are the keys a scene's JSON may set. Op names are what SendMessage and StartRoutine
// look up, so a method that is not listed, such as EndOfFrames, can only be started from code.
HP_REGISTER(Probe, "TestProbe") {
    t.Field("label", &Probe::label)
        .Field("spawnInUpdate", &Probe::spawnInUpdate)
        .Field("spawnTemplate", &Probe::spawnTemplate)
        .Op("Frames", &Probe::Frames)
        .Op("Ping", &Probe::Ping)
        .Op("PingWith", &Probe::PingWith);
}
HP_REGISTER(Waiter, "TestWaiter") { t.Op("Hit", &Waiter::Hit); }
HP_REGISTER(Waker, "TestWaker") { t.Field("target", &Waker::target); }
// Only Slow is started by name or message in the tests; the other routines are passed to
// StartRoutine directly.
HP_REGISTER(Nester, "TestNester") { t.Op("Slow", &Nester::Slow); }
// This mark, not the class or its name, is what moves the script's hooks into the AI's share of
// the frame times.
HP_REGISTER(BusyThinker, "TestBusyThinker") { t.CountsAsAi(); }
HP_REGISTER(BusyScript, "TestBusyScript") {}
