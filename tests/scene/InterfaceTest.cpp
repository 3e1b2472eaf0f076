// The interface: label text events, button bindings, what a click lands on, rectangles and
// anchors, ray casts under a point, the GUI pass.
#include <gtest/gtest.h>

#include "host/input/InputState.h"
#include "host/input/InputSystem.h"
#include "host/input/ScriptedInput.h"
#include "host/scene/SceneLoader.h"
#include "host/ui/UiSystem.h"
#include "platform/Gui.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Shared log of what the probes were asked to do, in call order. SetUp empties it before each test
// and Clicked() before each click; a test driven by Play() reads everything logged since SetUp.
std::vector<std::string> g_calls;

// Scene component that stands at the receiving end of bindings: its operations append label,
// operation and argument to g_calls, so one string comparison checks the target, the order and the
// converted argument together.
class UiProbe : public SceneScript {
public:
    std::string label = "probe";
    void Press() { g_calls.push_back(label + ":press"); }
    void Say(std::string s) { g_calls.push_back(label + ":say " + s); }
    // std::to_string prints a float with six decimals, so an argument of 0.001 is logged as
    // "0.001000" and a plain 2 as "2.000000".
    void Scale(float f) { g_calls.push_back(label + ":scale " + std::to_string(f)); }
    void Count(int n) { g_calls.push_back(label + ":count " + std::to_string(n)); }
    // Reached through pointer dispatch, not through a binding. The position is cut to whole
    // pixels, which keeps the expected strings free of decimals.
    void OnPointerClick(const PointerEvent& e) override {
        g_calls.push_back(label + ":click " + std::to_string(int(e.position.x)) + "," +
                          std::to_string(int(e.position.y)));
    }
};

// The names given here are the ones the scenes use in "op" and as the "label" field; renaming one
// breaks the JSON in the tests, not the compilation.
HP_REGISTER(UiProbe, "UiProbe") {
    t.Field("label", &UiProbe::label);
    t.Op("Press", &UiProbe::Press)
        .Op("Say", &UiProbe::Say)
        .Op("Scale", &UiProbe::Scale)
        .Op("Count", &UiProbe::Count);
}

// Draws one texture per GUI pass with its own alpha, to show which colour a recorded draw call
// carries.
class GuiProbe : public SceneScript {
public:
    float alpha = 0.5f;
    void OnGUI() override {
        // GUI::color is shared by whatever draws in the pass, so it is saved, changed for one call
        // and put back. The draw call keeps the colour that was set when it was made.
        Color saved = GUI::color;
        GUI::color = Color(1, 1, 1, alpha);
        GUI::DrawTexture(Rect{10, 20, 30, 30}, Texture{"crosshair"});
        GUI::color = saved;
    }
};
HP_REGISTER(GuiProbe, "GuiProbe") { t.Field("alpha", &GuiProbe::alpha); }

// A button of 200 x 100 pixels centred at (x, y), calling Press on /Probe.
std::string ButtonAt(const std::string& name, int x, int y, const std::string& extra = "") {
    // The name is used twice, as the object's name and as the argument of Say, so a click on "A"
    // logs "probe:say A". `extra` is pasted into the components array straight after the Button
    // and must therefore start with a comma. The scene needs a /Probe with a UiProbe, or the
    // reference fails at load. A button at (500, 300) covers x 400 to 600 and y 250 to 350.
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", " + std::to_string(y) +
           R"(, 0], "components": [{"type": "RectTransform", "size": [200, 100]}, {"type": "Image"},
              {"type": "Button", "onClick": [{"target": {"ref": "/Probe"}, "component": "UiProbe", "op": "Say",
                                              "arg": ")" +
           name + R"("}]})" + extra + "]}";
}

// Runs the tests on a 1280 x 720 screen with a UI and an input system present. Clicks come either
// straight from Clicked() or, frame by frame, from a timeline handed to Play().
class InterfaceTest : public SceneFixture {
protected:
    void SetUp() override {
        g_calls.clear();
        Screen::SetResolution(1280, 720);
        SceneFixture::SetUp();
        // The systems are added only where the runtime does not already have them, so there is one
        // of each.
        if (!Rt().GetSystem<UiSystem>()) Eng().Own(std::make_unique<UiSystem>());
        if (!Rt().GetSystem<InputSystem>()) Eng().Own(std::make_unique<InputSystem>(Rt()));
    }
    void TearDown() override {
        // The input system was given a bare pointer, so the backend is taken out while the system
        // can still be reached through Rt(), and is freed only after the base class has torn down.
        if (_scripted) Rt().GetSystem<InputSystem>()->RemoveBackend(_scripted.get());
        SceneFixture::TearDown();
        _scripted.reset();
        // The resolution is static state and one test changes it to 800 x 600; without this the
        // change would outlive the test.
        Screen::SetResolution(1280, 720);
    }
    // Feeds scripted input to the steps that follow; an event with "frame": 3 takes effect in the
    // third Step(1) after the load. Call it once per test: a second call would free the first
    // backend without removing it, as TearDown only knows the latest.
    void Play(const std::string& timeline) {
        _scripted = std::make_unique<ScriptedInput>(InputTimeline::Parse(timeline, "input.json"));
        Rt().GetSystem<InputSystem>()->AddBackend(_scripted.get());
    }
    // Clicks at a screen position and returns the calls it caused, joined with "; ". An empty
    // string means no probe was called, which can also happen when an element was hit but refused
    // the click.
    std::string Clicked(Vec2 at) {
        g_calls.clear();
        UI::Click(at);
        std::string s;
        for (auto& c : g_calls) s += (s.empty() ? "" : "; ") + c;
        return s;
    }
    // Owned here, not by the input system. Null in tests that never call Play().
    std::unique_ptr<ScriptedInput> _scripted;
};

// A trace event is expected for a change of value, not for each call of SetText.
TEST_F(InterfaceTest, TextEventOnlyWhenTheTextChanges) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Score", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Score: 0"}]}]}]})");
    Step(1);
    EXPECT_TRUE(Trace("text").empty()) << "the scene's own text is no change";
    Text* t = Obj("/Canvas/Score")->GetComponent<Text>();
    EXPECT_EQ(t->GetText(), "Score: 0");
    t->SetText("Score: 0");
    EXPECT_TRUE(Trace("text").empty());
    // Two calls with the same new value give one event, stamped with frame 1 because a single step
    // has run so far.
    t->SetText("Score: 5");
    t->SetText("Score: 5");
    Step(1);
    // Clearing the text counts as a change too. It comes after the second step, hence frame 2
    // below.
    t->SetText("");
    auto ev = Trace("text");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0]["object"], "/Canvas/Score");
    EXPECT_EQ(ev[0]["text"], "Score: 5");
    EXPECT_EQ(ev[0]["frame"], 1);
    EXPECT_EQ(ev[1]["text"], "");
    EXPECT_EQ(ev[1]["frame"], 2);
}

// One click runs the whole list in its written order. The list mixes calls with and without an
// argument, a call without "component", which is looked up among the target's components, and
// SetActive, which names SceneObject and acts on the object itself. Panel is inactive and declared
// after the button, yet its reference resolves. The last call switches Other's probe off after it
// has logged its two entries.
TEST_F(InterfaceTest, ButtonCallsItsBindingsWithTheirArguments) {
    Load(R"({"objects": [
        {"name": "Probe", "components": [{"type": "UiProbe"}]},
        {"name": "Other", "components": [{"type": "UiProbe", "label": "other"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "Play", "position": [640, 360, 0], "components": [
            {"type": "RectTransform", "size": [200, 100]}, {"type": "Image"},
            {"type": "Button", "onClick": [
              {"target": {"ref": "/Probe"}, "component": "UiProbe", "op": "Press"},
              {"target": {"ref": "/Probe"}, "component": "UiProbe", "op": "Say", "arg": "Town"},
              {"target": {"ref": "/Probe"}, "op": "Scale", "arg": 0.001},
              {"target": {"ref": "/Other"}, "component": "UiProbe", "op": "Count", "arg": 3},
              {"target": {"ref": "/Other"}, "component": "UiProbe", "op": "Scale", "arg": 2},
              {"target": {"ref": "/Canvas/Panel"}, "component": "SceneObject", "op": "SetActive", "arg": true},
              {"target": {"ref": "/Other"}, "component": "UiProbe", "op": "SetEnabled", "arg": false}]}]},
          {"name": "Panel", "active": false}]}]})");
    Step(1);
    Button* b = Obj("/Canvas/Play")->GetComponent<Button>();
    int listened = 0;
    // A listener added in code shares the event with the scene's bindings. It counts separately,
    // so it does not show up in the logged string.
    b->onClick.AddListener([&] { ++listened; });
    EXPECT_EQ(Clicked({640, 360}),
              "probe:press; probe:say Town; probe:scale 0.001000; other:count 3; other:scale 2.000000");
    EXPECT_EQ(listened, 1);
    EXPECT_TRUE(Obj("/Canvas/Panel")->ActiveSelf());
    EXPECT_FALSE(Obj("/Other")->GetComponent<UiProbe>()->Enabled());
}

TEST_F(InterfaceTest, ListenerOfADestroyedOwnerIsSkipped) {
    Load(R"({"objects": [{"name": "Probe", "components": [{"type": "UiProbe"}]}]})");
    EventBinding onDeath;
    int calls = 0;
    // The first argument ties the listener to a component. The lambda itself only touches `calls`,
    // so a skipped second call can be told from the count alone.
    onDeath.AddListener(Obj("/Probe")->GetComponent<UiProbe>(), [&] { ++calls; });
    onDeath.Invoke();
    // Destroyed at once, without a step in between, so the owner is already gone when the event
    // fires again.
    Scene::DestroyImmediate(Obj("/Probe"));
    onDeath.Invoke();
    EXPECT_EQ(calls, 1);
}

// A covers x 400 to 600 and B x 500 to 700, so 450 lies on A alone, 560 on both and 690 on B
// alone. Each switch below is put back before the next is tried, so every result has a single
// cause.
TEST_F(InterfaceTest, ClickLandsOnTheTopMostElementThatTakesIt) {
    // B overlaps A on the right half of A; B comes later, so it is drawn over A.
    Load(R"({"objects": [{"name": "Probe", "components": [{"type": "UiProbe"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonAt("A", 500, 300) + "," + ButtonAt("B", 600, 300, R"(, {"type": "CanvasGroup"})") + "]}]}");
    Step(1);
    EXPECT_EQ(Clicked({450, 300}), "probe:say A");
    EXPECT_EQ(Clicked({560, 300}), "probe:say B") << "the overlap goes to the later sibling";
    EXPECT_EQ(Clicked({690, 300}), "probe:say B");
    EXPECT_EQ(Clicked({100, 100}), "") << "nothing there";

    SceneObject* b = Obj("/Canvas/B");
    auto* group = b->GetComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    EXPECT_EQ(Clicked({560, 300}), "probe:say A") << "a group that lets raycasts through";
    group->blocksRaycasts = true;
    // Being hit and responding are separate: B still wins the hit test, refuses the click, and the
    // click does not fall through to A.
    group->interactable = false;
    EXPECT_EQ(Clicked({560, 300}), "") << "a non-interactable button still covers what lies behind";
    group->interactable = true;
    // The button's own flag follows the same rule as its group's: covered, but no call.
    b->GetComponent<Button>()->interactable = false;
    EXPECT_EQ(Clicked({560, 300}), "");
    b->GetComponent<Button>()->interactable = true;
    b->SetActive(false);
    EXPECT_EQ(Clicked({560, 300}), "probe:say A") << "a hidden button takes nothing";
    b->SetActive(true);
    // The image is B's only graphic. Once it stops being a target there is nothing of B left to
    // hit, although the button itself is still active and interactable.
    b->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(Clicked({560, 300}), "probe:say A") << "an element without a raycast target graphic";
    b->GetComponent<Image>()->raycastTarget = true;
    // Alpha plays no part in the hit test, unlike the inactive object above.
    b->GetComponent<Image>()->color.a = 0;
    EXPECT_EQ(Clicked({560, 300}), "probe:say B") << "a transparent image still takes input";
}

// Front is declared first, so by hierarchy alone Back would lie over it. Sorting order 5 against
// the default reverses that.
TEST_F(InterfaceTest, HigherSortingOrderIsInFrontWhateverTheHierarchy) {
    Load(R"({"objects": [{"name": "Probe", "components": [{"type": "UiProbe"}]},
        {"name": "Front", "components": [{"type": "Canvas", "sortingOrder": 5}], "children": [)" +
         ButtonAt("F", 640, 360) + R"(]},
        {"name": "Back", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonAt("K", 640, 360) + "]}]}");
    Step(1);
    EXPECT_EQ(Clicked({640, 360}), "probe:say F");
    std::vector<RaycastResult> hits;
    // The full list holds covered elements as well, front to back, while a click goes to the
    // first.
    UI::RaycastAll({640, 360}, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].object->Name(), "F");
    EXPECT_EQ(hits[1].object->Name(), "K");
    // Only the Canvas component is switched off; its object and the button stay active, yet the
    // click passes to the canvas behind.
    Obj("/Front")->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(Clicked({640, 360}), "probe:say K") << "a switched-off canvas takes nothing";
}

// The text spans x 440 to 840 and the dialog x 340 to 940. A click on the text climbs past Page,
// which has no handler, to the dialog. At 900 the point is inside the dialog's rectangle but on no
// graphic, so the climb never starts.
TEST_F(InterfaceTest, ClickOnAChildGoesToTheFirstParentWithAHandler) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Dialog", "position": [640, 360, 0], "components": [
          {"type": "RectTransform", "size": [600, 300]}, {"type": "UiProbe", "label": "dialog"}], "children": [
          {"name": "Page", "children": [
            {"name": "Line", "components": [{"type": "RectTransform", "size": [400, 40]},
                                            {"type": "Text", "text": "Hello"}]}]}]}]}]})");
    Step(1);
    EXPECT_EQ(Clicked({640, 360}), "dialog:click 640,360") << "the text has no handler; the dialog takes it";
    EXPECT_EQ(Clicked({900, 360}), "") << "the dialog itself draws nothing there";
}

// The first click lies inside A (x 540 to 740, y 310 to 410) and must run in the third step,
// neither earlier nor later. The second, at frame 5, hits nothing and leaves the count at one.
TEST_F(InterfaceTest, TimelineClickRunsTheButtonInItsFrame) {
    Load(R"({"objects": [{"name": "Probe", "components": [{"type": "UiProbe"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonAt("A", 640, 360) + "]}]}");
    Play(R"([{"frame": 3, "type": "click", "x": 650, "y": 370},
             {"frame": 5, "type": "click", "x": 10, "y": 10}])");
    Step(2);
    EXPECT_TRUE(g_calls.empty());
    Step(1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"probe:say A"});
    Step(3);
    EXPECT_EQ(g_calls.size(), 1u);
}

// Three touches: a tap on A, a drag from A to B, and a press on B that is cancelled. Only the
// first clicks. The drag calls neither button, since the element it began on is not the one it
// ended on.
TEST_F(InterfaceTest, TouchTapClicksWhenItEndsOnWhatItBeganOn) {
    Load(R"({"objects": [{"name": "Probe", "components": [{"type": "UiProbe"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonAt("A", 300, 300) + "," + ButtonAt("B", 900, 300) + "]}]}");
    Play(R"([{"frame": 1, "type": "touch", "phase": "began", "x": 300, "y": 300},
             {"frame": 3, "type": "touch", "phase": "ended"},
             {"frame": 4, "type": "touch", "phase": "began", "x": 300, "y": 300},
             {"frame": 5, "type": "touch", "phase": "moved", "x": 900, "y": 300},
             {"frame": 6, "type": "touch", "phase": "ended"},
             {"frame": 7, "type": "touch", "phase": "began", "x": 900, "y": 300},
             {"frame": 8, "type": "touch", "phase": "canceled"}])");
    Step(2);
    EXPECT_TRUE(g_calls.empty()) << "a press alone is no click";
    // The "ended" event carries no position, so the touch ends where it was last seen, on A.
    Step(1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"probe:say A"});
    // Runs through frame 8, past the last event, so a late click would be counted.
    Step(5);
    EXPECT_EQ(g_calls.size(), 1u) << "dragged off, or cancelled: no click";
}

// Compares a cast limited to one canvas with a cast through the event system. Cover fills the
// screen on a canvas of higher order, so it must be missing from the first and lead the second.
TEST_F(InterfaceTest, RaycasterFindsTheElementsOfItsCanvasFrontToBack) {
    Load(R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [
          {"name": "Back", "components": [{"type": "RectTransform", "stretch": true}, {"type": "Image"}]},
          {"name": "Label", "position": [100, 100, 0], "components": [{"type": "RectTransform", "size": [50, 20]},
                                                                     {"type": "Text", "text": "x"}]}]},
        {"name": "Other", "components": [{"type": "Canvas", "sortingOrder": 9}], "children": [
          {"name": "Cover", "components": [{"type": "RectTransform", "stretch": true}, {"type": "Image"}]}]},
        {"name": "Events", "components": [{"type": "EventSystem"}]}]})");
    Step(1);
    auto* rc = Obj("/Canvas")->GetComponent<GraphicRaycaster>();
    // The current event system comes from the scene's Events object, hence the check for null
    // before it is used.
    PointerEventData pe(EventSystem::Current());
    ASSERT_NE(pe.eventSystem, nullptr);
    pe.position = {100, 100};
    std::vector<RaycastResult> r;
    rc->Raycast(pe, r);
    ASSERT_EQ(r.size(), 2u) << "its own canvas only";
    EXPECT_EQ(r[0].object->Name(), "Label");
    EXPECT_EQ(r[1].object->Name(), "Back");
    // Emptied before each further cast, so the size checked next counts that cast alone.
    r.clear();
    // Cover is found here even though its canvas has no GraphicRaycaster.
    pe.eventSystem->RaycastAll(pe, r);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].object->Name(), "Cover");
    r.clear();
    // 2000 is beyond the width of 1280, so even the stretched Back is not hit.
    pe.position = {2000, 100};
    rc->Raycast(pe, r);
    EXPECT_TRUE(r.empty()) << "off the screen";
}

TEST_F(InterfaceTest, RectanglesPivotsStretchAndAnchors) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Box", "position": [100, 50, 0], "scale": [2, 0.5, 1],
         "components": [{"type": "RectTransform", "size": [40, 20], "pivot": [0, 1]}], "children": [
           {"name": "Fill", "components": [{"type": "RectTransform", "stretch": true}]}]},
        {"name": "Corner", "components": [{"type": "RectTransform", "size": [64, 64], "pivot": [1, 1],
                                            "anchor": [1, 1], "offset": [-10, -10]}]},
        {"name": "Full", "components": [{"type": "RectTransform", "stretch": true}]}]}]})");
    // Size 40 x 20 scaled by 2 and 0.5 gives 80 x 10. Pivot (0, 1) puts the position (100, 50) at
    // the left end of the top edge, so with y pointing up the rectangle starts at y = 50 - 10 =
    // 40.
    EXPECT_EQ(Obj("/Canvas/Box")->GetComponent<RectTransform>()->ScreenRect(), (Rect{100, 40, 80, 10}));
    EXPECT_EQ(Obj("/Canvas/Box/Fill")->GetComponent<RectTransform>()->ScreenRect(), (Rect{100, 40, 80, 10}))
        << "stretch covers the parent's rectangle";
    // Anchor (1, 1) is the screen's far corner: 1280 - 10 and 720 - 10. With the pivot at its own
    // far corner, the rectangle then starts 64 lower on each axis, at (1206, 646).
    EXPECT_EQ(Obj("/Canvas/Corner")->Position(), (Vec3{1270, 710, 0}));
    EXPECT_EQ(Obj("/Canvas/Corner")->GetComponent<RectTransform>()->ScreenRect(), (Rect{1206, 646, 64, 64}));
    EXPECT_EQ(Obj("/Canvas/Full")->GetComponent<RectTransform>()->ScreenRect(), (Rect{0, 0, 1280, 720}));
    // The offset stays in pixels and does not scale with the screen: 800 - 10 = 790 and 600 - 10 =
    // 590.
    Screen::SetResolution(800, 600);
    Step(1);
    EXPECT_EQ(Obj("/Canvas/Corner")->Position(), (Vec3{790, 590, 0}))
        << "anchored elements follow the screen";
    EXPECT_EQ(Obj("/Canvas/Full")->GetComponent<RectTransform>()->ScreenRect(), (Rect{0, 0, 800, 600}));
}

TEST_F(InterfaceTest, GroupsMultiplyAlphaAndAnIgnoringGroupStopsTheChain) {
    Load(
        R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasGroup", "alpha": 0.5}],
        "children": [{"name": "Mid", "components": [{"type": "CanvasGroup", "alpha": 0.5, "interactable": false}],
          "children": [
            {"name": "Img", "components": [{"type": "Image", "color": [1, 1, 1, 0.8]}]},
            {"name": "Own", "components": [{"type": "CanvasGroup", "ignoreParentGroups": true},
                                           {"type": "Image"}]}]}]}]})");
    // 0.5 from the canvas, 0.5 from Mid and 0.8 from the image's colour multiply to 0.2. One
    // non-interactable group on the way up is enough to switch off what lies below it.
    EXPECT_FLOAT_EQ(Obj("/Canvas/Mid/Img")->GetComponent<Image>()->DrawnAlpha(), 0.2f);
    EXPECT_FALSE(CanvasGroup::Of(*Obj("/Canvas/Mid/Img")).interactable);
    // Own's group cuts off both parents, so neither their alpha nor Mid's interactable flag
    // reaches its image.
    EXPECT_FLOAT_EQ(Obj("/Canvas/Mid/Own")->GetComponent<Image>()->DrawnAlpha(), 1.0f);
    EXPECT_TRUE(CanvasGroup::Of(*Obj("/Canvas/Mid/Own")).interactable);
}

TEST_F(InterfaceTest, GuiPassRecordsDrawCallsOfTheFrameOnly) {
    Load(R"({"objects": [{"name": "Cross", "components": [{"type": "GuiProbe", "alpha": 0.25}]}]})");
    Step(1);
    ASSERT_EQ(GUI::DrawCalls().size(), 1u);
    EXPECT_EQ(GUI::DrawCalls()[0].texture, "crosshair");
    EXPECT_EQ(GUI::DrawCalls()[0].rect, (Rect{10, 20, 30, 30}));
    EXPECT_EQ(GUI::DrawCalls()[0].color, (Color{1, 1, 1, 0.25f}));
    EXPECT_EQ(GUI::color, Color::White()) << "the script put the colour back";
    // Leaves a stray colour behind and removes the only script that draws. The next pass must then
    // drop the old draw call and reset the colour by itself.
    GUI::color = Color::Red();
    Obj("/Cross")->SetActive(false);
    Step(1);
    EXPECT_TRUE(GUI::DrawCalls().empty());
    EXPECT_EQ(GUI::color, Color::White()) << "every pass starts white";
}

// Three fingers work three controls at once, each followed by its finger number. The scene names
// only the button; the axes read below are the joystick's and the touchpad's defaults. Each
// Step(1) plays one frame of the timeline, so the checks depend on the number of steps before
// them.
TEST_F(InterfaceTest, OnScreenControlsTurnFingersIntoNamedButtonsAndAxes) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Fire", "position": [1100, 150, 0], "components": [{"type": "RectTransform", "size": [120, 120]},
            {"type": "Image"}, {"type": "OnScreenButton", "buttonName": "VehicleFire"}]},
        {"name": "Stick", "position": [150, 150, 0], "components": [{"type": "RectTransform", "size": [200, 200]},
            {"type": "Image"}, {"type": "OnScreenJoystick", "movementRange": 50}]},
        {"name": "Look", "position": [800, 400, 0], "components": [{"type": "RectTransform", "size": [400, 300]},
            {"type": "Image"}, {"type": "OnScreenTouchpad", "sensitivity": 0.5}]}]}]})");
    Play(R"([{"frame": 1, "type": "touch", "phase": "began", "x": 1100, "y": 150, "finger": 0},
             {"frame": 1, "type": "touch", "phase": "began", "x": 150, "y": 150, "finger": 1},
             {"frame": 2, "type": "touch", "phase": "moved", "x": 175, "y": 250, "finger": 1},
             {"frame": 2, "type": "touch", "phase": "began", "x": 800, "y": 400, "finger": 2},
             {"frame": 3, "type": "touch", "phase": "moved", "x": 810, "y": 396, "finger": 2},
             {"frame": 5, "type": "touch", "phase": "ended", "finger": 0},
             {"frame": 5, "type": "touch", "phase": "ended", "finger": 1},
             {"frame": 5, "type": "touch", "phase": "ended", "finger": 2}])");
    Step(1);
    EXPECT_TRUE(Input::GetButtonDown("VehicleFire"));
    EXPECT_TRUE(Input::GetButton("VehicleFire"));
    // The finger landed on the stick's centre, so the stick is held but not deflected.
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
    Step(1);
    EXPECT_TRUE(Input::GetButton("VehicleFire"));
    EXPECT_FALSE(Input::GetButtonDown("VehicleFire"));
    // 25 across and 100 up over a range of 50: held within the unit circle.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.2425f, 1e-3f);
    // 25 / 50 = 0.5 and 100 / 50 = 2 make a vector of length 2.0616; divided by that length it
    // becomes (0.2425, 0.9701). Direction is kept, where clamping each axis separately would give
    // (0.5, 1).
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.9701f, 1e-3f);
    Step(1);
    // The touchpad reports this frame's movement times its sensitivity: 10 * 0.5 = 5 and -4 * 0.5
    // = -2.
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 5);
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse Y"), -2);
    // Frame 4 has no events, which separates the two kinds of control: the touchpad falls back to
    // zero, the joystick keeps its deflection.
    Step(1);
    EXPECT_FLOAT_EQ(Input::GetAxis("CnMouse X"), 0) << "no movement this frame";
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.9701f, 1e-3f) << "the joystick stays where it is held";
    // In frame 5 all three fingers lift. The button reports its release in this same frame, and
    // the stick returns to its centre.
    Step(1);
    EXPECT_TRUE(Input::GetButtonUp("VehicleFire"));
    EXPECT_FALSE(Input::GetButton("VehicleFire"));
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0);
}

// The timeline never ends the touch, so the release can only come from hiding the control.
// Otherwise the button would stay down with nothing left on screen to let it go.
TEST_F(InterfaceTest, HidingAHeldControlLetsItGo) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Zoom", "position": [100, 100, 0], "components": [{"type": "RectTransform"}, {"type": "Image"},
            {"type": "OnScreenButton", "buttonName": "Zoom"}]}]}]})");
    Play(R"([{"frame": 1, "type": "touch", "phase": "began", "x": 100, "y": 100}])");
    Step(2);
    EXPECT_TRUE(Input::GetButton("Zoom"));
    Obj("/Canvas/Zoom")->SetActive(false);
    Step(1);
    EXPECT_FALSE(Input::GetButton("Zoom"));
}

// Loading must fail with a SceneError that gives the file, the JSON path of the faulty value and
// what was expected there, rather than leave a button that does nothing.
TEST_F(InterfaceTest, BindingMistakesStopTheLoad) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Each call becomes the sole onClick entry of the second object, hence the common path
    // /objects/1/components/0/onClick/0. The wording follows the way the operation is looked up:
    // with a component named, the error speaks of that type; without one, of the target's
    // components. The dangling reference is reported for the list as a whole, without an index.
    const Case cases[] = {
        {R"({"target": {"ref": "/Probe"}, "component": "UiProbe", "op": "Fly"})",
         "/objects/1/components/0/onClick/0/op: expected an operation of UiProbe"},
        {R"({"target": {"ref": "/Probe"}, "component": "NoSuchType", "op": "Press"})",
         "/objects/1/components/0/onClick/0/component: expected the name of a registered component type"},
        {R"({"target": {"ref": "/Button"}, "component": "UiProbe", "op": "Press"})",
         "/objects/1/components/0/onClick/0/target: expected an object that has a UiProbe"},
        {R"({"target": {"ref": "/Probe"}, "op": "Fly"})",
         "/objects/1/components/0/onClick/0/op: expected an operation of a component of the target object"},
        // Without a target a call needs a type to look for.
        {R"({"op": "Press"})",
         "/objects/1/components/0/onClick/0: expected a \"target\": {\"ref\": \"/path\"} naming an object "
         "(or no target and a \"component\" type)"},
        {R"({"target": {"ref": "/Probe"}, "component": "SceneObject", "op": "SetActive", "arg": 1})",
         "/objects/1/components/0/onClick/0/arg: expected true or false for SetActive"},
        {R"({"target": {"ref": "/Probe"}, "op": "Press", "when": 1})",
         "/objects/1/components/0/onClick/0/when: expected one of target, component, op, arg"},
        {R"({"target": {"ref": "/Nobody"}, "op": "Press"})",
         "/objects/1/components/0/onClick: dangling reference \"/Nobody\""},
    };
    for (const Case& c : cases) {
        const std::string scene = R"({"objects": [{"name": "Probe", "components": [{"type": "UiProbe"}]},
            {"name": "Button", "components": [{"type": "Button", "onClick": [)" +
                                  std::string(c.call) + "]}]}]}";
        try {
            Rt().LoadSceneFromText("bad", scene, "bad.json");
            // Reached only if the load did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "loaded " << c.call;
        } catch (const SceneError& e) {
            // Searches for the text instead of comparing the whole message, so the error may say
            // more around it.
            EXPECT_NE(std::string(e.what()).find(std::string("bad.json: ") + c.message), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace hp::test
