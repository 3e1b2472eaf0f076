// The main menu, the in-game menu, hard mode, the control layout switch and the bindable
// operations: which keys each clears, which scene it loads, and the time scale on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "NewScripts/ChangeContinue.h"
#include "NewScripts/GameMenu.h"
#include "NewScripts/HardSkill.h"
#include "NewScripts/MainMenu.h"
#include "NewScripts/StorePage.h"
#include "NewScripts/ToggleControls.h"
#include "NewScripts/Utils2.h"
#include "platform/FloatArrayRecord.h"
#include "platform/Physics.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Stands in for the mini-map and the highlight scripts of the guidance: anything that can be
// destroyed or disabled.
class FlowProbe : public SceneScript {};
// The registered name is what the scene JSON uses as the component type, so it has to match the
// "TestFlowProbe" strings in the hard mode scene. The empty body binds no fields.
HP_REGISTER(FlowProbe, "TestFlowProbe") {}

// Records the input mode the layout switch gives the player's movement controller.
class FakeMovement : public SceneScript {
public:
    // The layout switch sends 0 or 1, so -1 shows that no mode has arrived yet.
    int mode = -1;
    int calls = 0;
    void SetInputMode(int m) {
        mode = m;
        ++calls;
    }
};
// Publishes the method under the name "SetInputMode", so the layout switch can reach this class
// without knowing its type.
HP_REGISTER(FakeMovement, "TestFakeMovement") { t.Op("SetInputMode", &FakeMovement::SetInputMode); }

// The account name holds spaces and an ampersand on purpose, for the store page test to check
// their encoding. The loading panel starts hidden, so seeing it later proves that Play showed it.
constexpr const char* kMenuScene = R"({"objects": [
    {"name": "Menu", "components": [{"type": "MainMenu", "briefSceneName": "brief", "gameSceneName": "game",
        "accName": "Harbor Games & Co", "gameBundle": "com.harbor.patrol",
        "menuGui": {"ref": "/MenuGui"}, "menuGuiAmazon": {"ref": "/AmazonGui"}, "loadingGui": {"ref": "/Loading"}}]},
    {"name": "MenuGui"}, {"name": "AmazonGui"}, {"name": "Loading", "active": false}]})";

// The savers cover the cases for clearing places: two live ones on SavePoint1, for VAN and Crate,
// and one on an inactive object, for Crate2. Nothing in this scene saves a boat, so a "Boat_pos"
// key belongs elsewhere.
constexpr const char* kGameScene = R"({"objects": [
    {"name": "GameMenu", "components": [{"type": "GameMenu", "mainMenuSceneName": "menu",
        "pauseGui": {"ref": "/Pause"}, "accName": "Harbor Games"}]},
    {"name": "Pause", "active": false},
    {"name": "VAN", "position": [5, 0, 5]},
    {"name": "Crate", "position": [1, 0, 1]},
    {"name": "SavePoint1", "components": [
        {"type": "SaveCarPosition", "spawnPoint": {"ref": "/SavePoint1"}, "car": {"ref": "/VAN"}},
        {"type": "SaveObjectPosition", "obj": {"ref": "/Crate"}}]},
    {"name": "Inactive", "active": false, "components": [{"type": "SaveObjectPosition", "obj": {"ref": "/Crate2"}}]},
    {"name": "Crate2"}]})";

// Gives each test a content directory of its own with the scenes "menu", "game" and "brief", so
// that loads by name go through real files. Tests that need a special scene pass its JSON to Load
// instead.
class GameFlowTest : public SceneFixture {
protected:
    GameFlowTest() {
        // The process id and test name keep the directories apart when several test processes run
        // at once; otherwise one fixture's clean-up could delete another's scenes.
        _content = std::filesystem::temp_directory_path() /
                   ("hp_flow_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(_content / "scenes");
        Write("menu", kMenuScene);
        Write("game", kGameScene);
        Write("brief", R"({"objects": [{"name": "Video"}]})");
        _options.contentDir = _content.string();
    }
    ~GameFlowTest() override { std::filesystem::remove_all(_content); }

    // Replaces a file that is already there, which lets a test change a scene after the
    // constructor wrote it. The stream is a temporary, so the file is closed before the method
    // returns.
    void Write(const std::string& name, const std::string& json) {
        std::ofstream(_content / "scenes" / (name + ".json")) << json;
    }
    template <class T>
    T* Script(std::string_view path) {
        // Null can mean that the object is gone or that it lacks the component. Tests use this to
        // see that a script has removed itself, and otherwise need the scene loaded before they
        // dereference the result.
        SceneObject* o = Obj(path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    std::filesystem::path _content;
};

TEST_F(GameFlowTest, PlayOnFirstLaunchResetsTheRunAndGoesThroughTheBriefing) {
    Rt().LoadSceneNow("menu");
    Step(1);
    Script<MainMenu>("/Menu")->OnBtnPlay();
    // The default of -1 tells a stored 0 from a key that was never written: Play has to write
    // these three.
    EXPECT_EQ(PrefStore::GetInt("Score", -1), 0);
    EXPECT_EQ(PrefStore::GetInt("Rifle", -1), 0);
    EXPECT_EQ(PrefStore::GetInt("Skill", -1), 0);
    EXPECT_FALSE(PrefStore::HasKey("SavePoint")) << "the save point is not the menu's to touch";
    // The loading panel is up while the next scene loads.
    EXPECT_FALSE(Obj("/MenuGui")->ActiveSelf());
    EXPECT_FALSE(Obj("/AmazonGui")->ActiveSelf());
    EXPECT_TRUE(Obj("/Loading")->ActiveSelf());
    // Play only requests the load, and the scene changes during the next frame. The panels
    // therefore had to be checked before this Step, while the menu scene still existed.
    Step(1);
    EXPECT_EQ(Scene::ActiveSceneName(), "brief");
}

TEST_F(GameFlowTest, PlayWithAStoredSavePointContinuesInTheGameSceneWithScoreAndRifleCleared) {
    // A stored save point is what sends Play to the game scene instead of the briefing. The score,
    // rifle and skill start non-zero so that their reset is visible.
    PrefStore::SetInt("SavePoint", 3);
    PrefStore::SetInt("Score", 12);
    PrefStore::SetInt("Rifle", 1);
    PrefStore::SetInt("Skill", 1);
    // Just the presence of these keys is checked afterwards, so they can all share one value.
    for (const char* key : {"VAN_pos", "VAN_rot", "PoliceCar_pos", "PoliceCar_rot", "Boat_pos"})
        PrefStore::SetString(key, "AAAAgD8AAABAAABAQA==");
    Rt().LoadSceneNow("menu");
    Step(1);
    Script<MainMenu>("/Menu")->OnBtnPlay();
    Step(1);
    EXPECT_EQ(Scene::ActiveSceneName(), "game");
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 3);
    EXPECT_EQ(PrefStore::GetInt("Score", -1), 0);
    EXPECT_EQ(PrefStore::GetInt("Rifle", -1), 0);
    EXPECT_EQ(PrefStore::GetInt("Skill", -1), 0);
    for (const char* key : {"VAN_pos", "VAN_rot", "PoliceCar_pos", "PoliceCar_rot"})
        EXPECT_FALSE(PrefStore::HasKey(key)) << key;
    EXPECT_TRUE(PrefStore::HasKey("Boat_pos")) << "only the two player vehicles' places are forgotten";
}

TEST_F(GameFlowTest, PlayToAMissingSceneLeavesTheLoadingPanelUp) {
    // The search includes the quotation marks, so it finds the seven characters of the value and
    // not the start of "briefSceneName". No file exists for the new name, so the load that Play
    // asks for must fail.
    Write("menu", std::string(kMenuScene).replace(std::string(kMenuScene).find("\"brief\""), 7, "\"gone\""));
    Rt().LoadSceneNow("menu");
    Step(1);
    Script<MainMenu>("/Menu")->OnBtnPlay();
    // Play has already swapped the panels when the load fails, and nothing swaps them back: the
    // menu scene stays active behind the loading panel.
    Step(2);
    EXPECT_EQ(Scene::ActiveSceneName(), "menu");
    EXPECT_TRUE(Obj("/Loading")->ActiveSelf());
    EXPECT_FALSE(Obj("/MenuGui")->ActiveSelf());
}

TEST_F(GameFlowTest, StorePagesUseTheBuildsHostAndEncodeTheQuery) {
    Rt().LoadSceneNow("menu");
    Step(1);
    Script<MainMenu>("/Menu")->OnBtnMore();
    Script<MainMenu>("/Menu")->OnBtnRate();
    auto urls = Trace("url");
    ASSERT_EQ(urls.size(), 2u);
    // The host depends on the build, so the expected addresses are put together from it and the
    // test holds for each build.
    const std::string host(StorePage::Host());
    EXPECT_FALSE(host.empty());
    // Spaces become %20 and the ampersand %26. Left as it is, the ampersand would end the id
    // parameter after "Harbor Games ".
    EXPECT_EQ(urls[0]["url"], "https://" + host + "/store/apps/developer?id=Harbor%20Games%20%26%20Co");
    EXPECT_EQ(urls[1]["url"], "https://" + host + "/store/apps/details?id=com.harbor.patrol");
}

TEST_F(GameFlowTest, PauseCreepsAndEveryMenuLoadRunsAtNormalSpeed) {
    Rt().LoadSceneNow("game");
    Step(1);
    auto* menu = Script<GameMenu>("/GameMenu");
    menu->OnBtnPause();
    // At this scale one real second advances the game by a microsecond, so play looks frozen
    // although the scale is not zero.
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1e-6f) << "paused is a crawl, not a stop";
    EXPECT_TRUE(Obj("/Pause")->ActiveSelf());
    menu->OnBtnContinue();
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_FALSE(Obj("/Pause")->ActiveSelf());

    // Pausing again makes the load start from the crawl. The time scale outlives the scene, so the
    // menu would come up frozen if leaving did not reset it.
    menu->OnBtnPause();
    menu->OnBtnMainMenu();
    Step(1);
    EXPECT_EQ(Scene::ActiveSceneName(), "menu");
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(GameFlowTest, MainMenuKeepsTheSavePointButNewGameClearsItAndReloadsTheMission) {
    struct Case {
        bool newGame;
        int savePointAfter;
        const char* sceneAfter;
    };
    // Both buttons clear score, rifle and the live savers' places; they differ in the save point
    // and in the scene that follows.
    for (Case c : {Case{false, 4, "menu"}, Case{true, 0, "game"}}) {
        SCOPED_TRACE(c.newGame ? "new game" : "main menu");
        // Each case needs a fresh game scene, because the one before has left it for the menu or a
        // reloaded copy.
        Rt().LoadSceneNow("game");
        PrefStore::SetInt("SavePoint", 4);
        PrefStore::SetInt("Score", 7);
        PrefStore::SetInt("Rifle", 1);
        // Places kept by savers of this scene, of an inactive saver and of another scene.
        for (const char* key : {"VAN_pos", "VAN_rot", "Crate_pos", "Crate_rot", "Crate2_pos", "Boat_pos"})
            FloatArrayRecord::SetVec3(key, {1, 2, 3});
        Step(1);
        Time::SetTimeScale(1e-6f);
        auto* menu = Script<GameMenu>("/GameMenu");
        c.newGame ? menu->OnBtnNewGame() : menu->OnBtnMainMenu();
        Step(1);
        EXPECT_EQ(Scene::ActiveSceneName(), c.sceneAfter);
        EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
        // New game stores 0 and does not delete the key: with the key gone, the default of -1
        // would come back.
        EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), c.savePointAfter);
        EXPECT_EQ(PrefStore::GetInt("Score", -1), 0);
        EXPECT_EQ(PrefStore::GetInt("Rifle", -1), 0);
        // These four keys belong to the two active savers on SavePoint1, which are found through
        // the scene and not through a fixed list of names.
        for (const char* key : {"VAN_pos", "VAN_rot", "Crate_pos", "Crate_rot"})
            EXPECT_FALSE(PrefStore::HasKey(key)) << key;
        EXPECT_TRUE(PrefStore::HasKey("Crate2_pos")) << "an inactive saver is not live";
        EXPECT_TRUE(PrefStore::HasKey("Boat_pos")) << "savers of other scenes keep their places";
    }
}

TEST_F(GameFlowTest, ContinueButtonsReloadTheMissionAndKeepTheProgress) {
    Rt().LoadSceneNow("game");
    PrefStore::SetInt("SavePoint", 2);
    PrefStore::SetInt("Score", 5);
    FloatArrayRecord::SetVec3("VAN_pos", {1, 2, 3});
    // The passes share one run: the second starts in the scene that the first one's continue
    // loaded. That is why the menu script is fetched anew each time and the progress has to
    // survive two reloads.
    for (bool withAds : {true, false}) {
        Step(1);
        Time::SetTimeScale(1e-6f);
        auto* menu = Script<GameMenu>("/GameMenu");
        withAds ? menu->OnBtnContinueWithAds() : menu->OnBtnContinueWithoutAds();
        Step(1);
        EXPECT_EQ(Scene::ActiveSceneName(), "game");
        EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
        EXPECT_EQ(PrefStore::GetInt("SavePoint"), 2);
        EXPECT_EQ(PrefStore::GetInt("Score"), 5);
        EXPECT_TRUE(PrefStore::HasKey("VAN_pos"));
    }
    // One entry comes from the first LoadSceneNow and one from each of the two continues.
    EXPECT_EQ(Trace("scene").size(), 3u) << "each continue loads a fresh copy of the scene";
}

// The %ISADS% mark has to be replaced by a bare JSON boolean before loading. Seat is an untagged
// collider below an object tagged Player, which tests that a parent's tag does not count.
constexpr const char* kContinueScene = R"({"objects": [
    {"name": "WithAds"}, {"name": "WithoutAds"},
    {"name": "Gate", "components": [{"type": "BoxCollider", "isTrigger": true},
        {"type": "ChangeContinue", "continueWithAds": {"ref": "/WithAds"},
         "continueWithoutAds": {"ref": "/WithoutAds"}, "isAds": %ISADS%}]},
    {"name": "Player", "tag": "Player", "components": [{"type": "BoxCollider"}]},
    {"name": "Car", "tag": "Car", "components": [{"type": "BoxCollider"}]},
    {"name": "Chased", "tag": "CarAI", "components": [{"type": "BoxCollider"}]},
    {"name": "Gunman", "tag": "Enemy", "components": [{"type": "BoxCollider"}]},
    {"name": "Driver", "tag": "Player", "children": [
        {"name": "Seat", "components": [{"type": "BoxCollider"}]}]}]})";

TEST_F(GameFlowTest, ContinueTriggerSwitchesTheDefeatButtonsOnceForThePlayerOrACar) {
    struct Case {
        const char* body;
        bool isAds;
        bool switches;
    };
    for (Case c : {Case{"/Player", true, true}, Case{"/Car", false, true}, Case{"/Chased", true, false},
                   Case{"/Gunman", true, false}, Case{"/Driver/Seat", true, false}}) {
        SCOPED_TRACE(c.body);
        std::string scene = kContinueScene;
        // Seven is the length of the mark, percent signs included.
        scene.replace(scene.find("%ISADS%"), 7, c.isAds ? "true" : "false");
        Load(scene);
        Step(1);
        auto* gate = Script<ChangeContinue>("/Gate");
        // Calling the trigger directly picks exactly which body enters, wherever the colliders
        // lie. The Step after it lets the gate's removal of itself take effect.
        gate->OnTriggerEnter(*Obj(c.body)->GetComponent<Collider>());
        Step(1);
        // Only the entering body's own tag counts; both buttons start shown.
        EXPECT_EQ(Obj("/WithAds")->ActiveSelf(), !c.switches || c.isAds);
        // When the gate fires, one button stays: the car case with isAds false leaves WithoutAds
        // shown and hides WithAds. For a body that is ignored, both stay shown and the gate
        // remains ready.
        EXPECT_EQ(Obj("/WithoutAds")->ActiveSelf(), !c.switches || !c.isAds);
        EXPECT_EQ(Script<ChangeContinue>("/Gate") == nullptr, c.switches) << "it works once, then goes";
    }
}

// References with a "component" entry point at a script, the others at an object. Hard mode treats
// them differently: the mini-map script is destroyed, the highlight scripts are disabled and the
// helper objects are deactivated.
constexpr const char* kHardScene = R"({"objects": [
    {"name": "Skill", "components": [{"type": "HardSkill", "miniMap": {"ref": "/Map", "component": "TestFlowProbe"},
        "mapGui": %MAPGUI%, "easySkillHelpers": [{"ref": "/Arrow1"}, {"ref": "/Arrow2"}],
        "easySkillHighlight": [{"ref": "/Pulse", "component": "TestFlowProbe"}]}]},
    {"name": "Map", "components": [{"type": "TestFlowProbe"}]},
    {"name": "MapGui"}, {"name": "Arrow1"}, {"name": "Arrow2"},
    {"name": "Pulse", "components": [{"type": "TestFlowProbe"}]}]})";

// Passing false puts null in the place of the map panel reference, so HardSkill is loaded with
// that field unset.
std::string HardScene(bool withMapGui) {
    std::string s = kHardScene;
    s.replace(s.find("%MAPGUI%"), 8, withMapGui ? R"({"ref": "/MapGui"})" : "null");
    return s;
}

TEST_F(GameFlowTest, EasyModeLeavesTheGuidanceAlone) {
    PrefStore::SetInt("Skill", 0);
    Load(HardScene(true));
    // Two frames leave time for a deferred removal, so the checks below would notice one.
    Step(2);
    EXPECT_TRUE(Obj("/MapGui")->ActiveSelf());
    EXPECT_TRUE(Obj("/Skill")->ActiveSelf());
    EXPECT_NE(Obj("/Map")->GetComponent<FlowProbe>(), nullptr);
    EXPECT_TRUE(Obj("/Pulse")->GetComponent<FlowProbe>()->Enabled());
    EXPECT_TRUE(Obj("/Arrow1")->ActiveSelf());
}

TEST_F(GameFlowTest, HardModeHidesTheMapAndGuidanceAndItsOwnObject) {
    PrefStore::SetInt("Skill", 1);
    // No frame runs between the load and the first checks, so hard mode has to hide everything
    // during the load itself, before the map or arrows could appear.
    Load(HardScene(true));
    EXPECT_FALSE(Obj("/MapGui")->ActiveSelf());
    EXPECT_FALSE(Obj("/Arrow1")->ActiveSelf());
    EXPECT_FALSE(Obj("/Arrow2")->ActiveSelf());
    EXPECT_FALSE(Obj("/Pulse")->GetComponent<FlowProbe>()->Enabled());
    EXPECT_FALSE(Obj("/Skill")->ActiveSelf()) << "map panel and mini-map were both set";
    EXPECT_NE(Obj("/Map")->GetComponent<FlowProbe>(), nullptr)
        << "the removal waits for the end of the frame";
    Step(1);
    EXPECT_EQ(Obj("/Map")->GetComponent<FlowProbe>(), nullptr);
}

TEST_F(GameFlowTest, HardModeWithoutAMapPanelKeepsItsOwnObject) {
    // A skill of 2 counts as hard mode just as 1 does.
    PrefStore::SetInt("Skill", 2);
    Load(HardScene(false));
    Step(1);
    EXPECT_EQ(Obj("/Map")->GetComponent<FlowProbe>(), nullptr);
    EXPECT_FALSE(Obj("/Arrow1")->ActiveSelf());
    // The script hides its own object only when it has both a map panel and a mini-map. Without
    // the panel it still removes the mini-map script and hides the arrows.
    EXPECT_TRUE(Obj("/Skill")->ActiveSelf());
}

// Joystick, keypad and zoom start in the opposite state to the joystick layout, so the checks
// after loading cannot pass unless the switch has set them.
constexpr const char* kControlsScene = R"({"objects": [
    {"name": "Player", "components": [{"type": "TestFakeMovement"}]},
    {"name": "Controls", "active": %ACTIVE%, "components": [{"type": "ToggleControls",
        "joystick": {"ref": "/Joystick"}, "keypad": {"ref": "/Keypad"}, "buttonZoom": {"ref": "/Zoom"}}]},
    {"name": "Joystick", "active": false}, {"name": "Keypad"}, {"name": "Zoom", "active": false}]})";

std::string ControlsScene(bool active) {
    std::string s = kControlsScene;
    s.replace(s.find("%ACTIVE%"), 8, active ? "true" : "false");
    return s;
}

TEST_F(GameFlowTest, LayoutSwitchStoresTheChoiceAndSetsTheInputMode) {
    // 1 is the keypad layout. Starting from it shows that loading overwrites the stored choice
    // instead of reading it.
    PrefStore::SetInt("Controls", 1);
    Load(ControlsScene(true));
    Step(1);
    auto* movement = Obj("/Player")->GetComponent<FakeMovement>();
    EXPECT_EQ(PrefStore::GetInt("Controls", -1), 0) << "every scene load starts with the joystick";
    EXPECT_EQ(movement->mode, 0);
    EXPECT_TRUE(Obj("/Joystick")->ActiveSelf());
    EXPECT_TRUE(Obj("/Zoom")->ActiveSelf());
    EXPECT_FALSE(Obj("/Keypad")->ActiveSelf());

    // Selecting the keypad changes three things together: the stored choice, the movement's input
    // mode and which controls are shown. The zoom button belongs to the joystick layout and goes
    // with it.
    Obj("/Controls")->GetComponent<ToggleControls>()->OnKeypadSelected();
    EXPECT_EQ(PrefStore::GetInt("Controls"), 1);
    EXPECT_EQ(movement->mode, 1);
    EXPECT_FALSE(Obj("/Joystick")->ActiveSelf());
    EXPECT_FALSE(Obj("/Zoom")->ActiveSelf());
    EXPECT_TRUE(Obj("/Keypad")->ActiveSelf());
}

TEST_F(GameFlowTest, LayoutSwitchOnAnInactiveObjectWaitsUntilItIsShown) {
    PrefStore::SetInt("Controls", 1);
    Load(ControlsScene(false));
    Step(2);
    EXPECT_EQ(PrefStore::GetInt("Controls"), 1);
    // Counting calls is stricter than looking at the mode, since it would also catch a call that
    // set the same value.
    EXPECT_EQ(Obj("/Player")->GetComponent<FakeMovement>()->calls, 0);
    // Showing the object lets its start-up run, and only then is the stored keypad choice
    // overwritten with the joystick.
    Obj("/Controls")->SetActive(true);
    Step(1);
    EXPECT_EQ(PrefStore::GetInt("Controls"), 0);
    EXPECT_EQ(Obj("/Player")->GetComponent<FakeMovement>()->mode, 0);
}

TEST_F(GameFlowTest, BindableOperationsReachTheirServices) {
    Rt().LoadSceneNow("menu");
    // The menu scene does not list Utils2, so it is added at run time and given a frame before
    // use.
    Obj("/Menu")->AddComponent<Utils2>();
    Step(1);
    auto* utils = Obj("/Menu")->GetComponent<Utils2>();
    utils->TimeScale(0.5f);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    utils->Analytics("game_selected_hard");
    EXPECT_EQ(AnalyticsEvents(), std::vector<std::string>{"game_selected_hard"});
    utils->OpenUrl("https://example.org/help");
    ASSERT_EQ(Trace("url").size(), 1u);
    utils->Quit();
    // Under the test runtime Quit leaves a trace entry and the run goes on, so the scene load
    // after it can still be checked.
    EXPECT_EQ(Trace("quit").size(), 1u);
    utils->LoadScene("brief");
    Step(1);
    EXPECT_EQ(Scene::ActiveSceneName(), "brief");
}

}  // namespace
}  // namespace hp::test
