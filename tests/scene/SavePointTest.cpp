// Save points: entering one stores the progress, shows the banner and records the milestone;
// a mission scene starts at the save point with the stored id. Bodies enter real trigger volumes.
#include <gtest/gtest.h>

#include <string>

#include "Events/EventManager.h"
#include "NewScripts/EnableObjects.h"
#include "NewScripts/SavePont.h"
#include "platform/FloatArrayRecord.h"
#include "platform/PlayerExperience.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Stand-ins for the orbit camera and the mini-map: they record what the save points ask of them.
class FakeOrbitCamera : public SceneScript {
public:
    std::vector<Quat> angles;
    void SetInitAngle(Quat q) { angles.push_back(q); }
};
HP_REGISTER(FakeOrbitCamera, "TestOrbitCamera") { t.Op("SetInitAngle", &FakeOrbitCamera::SetInitAngle); }

class FakeMiniMap : public SceneScript {
public:
    int sector = 0;
    void SetNextSector() { ++sector; }
};
HP_REGISTER(FakeMiniMap, "TestMiniMap") { t.Op("SetNextSector", &FakeMiniMap::SetNextSector); }

// Where the player stands when another script does its first-frame work.
class FirstFrameProbe : public SceneScript {
public:
    std::vector<Vec3> seen;
    void Start() override { seen.push_back(Scene::FindWithTag("Player")->Position()); }
    void Update() override {
        if (seen.size() < 2) seen.push_back(Scene::FindWithTag("Player")->Position());
    }
};
HP_REGISTER(FirstFrameProbe, "TestFirstFrameProbe") { t.NeedsTagged("Player"); }

// The mission's save points 0 to 3 along the x axis, 20 units apart, with their sector contents.
// Save point 3 takes the van and keeps its place; save point 1 keeps the crate's place.
constexpr const char* kMission = R"({"objects": [
    {"name": "Events", "components": [
        {"type": "EventManager", "score": {"ref": "/Score"}},
        {"type": "Message", "messageObj": {"ref": "/Banner"}}]},
    {"name": "Banner", "active": false, "components": [{"type": "Text"}]},
    {"name": "Score", "components": [{"type": "Text"}]},
    {"name": "Camera", "components": [{"type": "TestOrbitCamera"}]},
    {"name": "Map", "components": [{"type": "TestMiniMap"}]},
    {"name": "Sectors", "components": [{"type": "DisableObjects",
        "obj": [{"ref": "/Sector0"}, {"ref": "/Sector1"}, {"ref": "/Sector2"}, {"ref": "/Sector3"}]}]},
    {"name": "Sector0"}, {"name": "Sector1"}, {"name": "Sector2"}, {"name": "Sector3"},
    {"name": "Player", "tag": "Player", "position": [0, 0, -50], "components": [
        {"type": "BoxCollider", "size": [0.6, 1.8, 0.6]},
        {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]},
    {"name": "VAN", "tag": "Car", "position": [0, 0, 50], "rotation": [0, 10, 0], "components": [
        {"type": "BoxCollider", "size": [2, 1.5, 4]},
        {"type": "Rigidbody", "isKinematic": true, "useGravity": false}]},
    {"name": "Crate", "position": [5, 0.5, -20], "rotation": [0, 45, 0]},
    {"name": "SavePoint0", "position": [0, 0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
        {"type": "SavePont", "id": 0, "spawnPoint": {"ref": "Spawn"}},
        {"type": "EnableObjects", "obj": [{"ref": "/Sector0"}]}],
     "children": [{"name": "Spawn", "position": [0, 0, 0.5], "rotation": [20, 90, 0]}]},
    {"name": "SavePoint1", "position": [20, 0, 0], "rotation": [0, 180, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
        {"type": "SavePont", "id": 1},
        {"type": "SaveObjectPosition", "obj": {"ref": "/Crate"}},
        {"type": "EnableObjects", "obj": [{"ref": "/Sector1"}]}]},
    {"name": "SavePoint2", "position": [40, 0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]},
        {"type": "SavePont", "id": 2},
        {"type": "EnableObjects", "obj": [{"ref": "/Sector2"}]}]},
    {"name": "SavePoint3", "position": [60, 0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [6, 4, 6]},
        {"type": "SavePont", "id": 3, "saveByCar": true, "spawnPoint": {"ref": "PlayerSpawn"}},
        {"type": "SaveCarPosition", "spawnPoint": {"ref": "CarSpawn"}, "car": {"ref": "/VAN"}},
        {"type": "EnableObjects", "enableByCar": true, "obj": [{"ref": "/Sector3"}]}],
     "children": [{"name": "PlayerSpawn", "position": [-1, 0, 0]},
                  {"name": "CarSpawn", "position": [2, 0, 1], "rotation": [0, -90, 0]}]}]})";

class SavePointTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        PlayerExperience::sectorExperiencePoints = 0;
    }
    void TearDown() override {
        PlayerExperience::sectorExperiencePoints = 0;
        SceneFixture::TearDown();
    }
    void LoadMission() { Load(kMission); }
    // Moves a body and lets the physics steps report what it entered.
    void MoveTo(std::string_view path, Vec3 p) {
        Obj(path)->SetPosition(p);
        Step(3);
    }
    bool BannerShown() const { return Obj("/Banner")->ActiveSelf(); }
    std::string BannerText() const { return Obj("/Banner")->GetComponent<Text>()->GetText(); }
    FakeMiniMap* Map() const { return Obj("/Map")->GetComponent<FakeMiniMap>(); }
    FakeOrbitCamera* Camera() const { return Obj("/Camera")->GetComponent<FakeOrbitCamera>(); }
};

TEST_F(SavePointTest, NewGameStartsAtSavePointZeroAndItsReentryIsSilent) {
    LoadMission();
    Step(1);
    // Moved at the end of the first frame, to the spawn, the camera level along its heading.
    ExpectNear(Obj("/Player")->Position(), {0, 0, 0.5f}, 1e-3f);
    ExpectSameRotation(Obj("/Player")->Rotation(), Quat::Euler({20, 90, 0}), 1e-3f);
    ASSERT_EQ(Camera()->angles.size(), 1u);
    ExpectSameRotation(Camera()->angles[0], Quat::Euler({0, 90, 0}), 1e-3f);
    EXPECT_FALSE(Obj("/Sector0")->ActiveSelf());

    Step(3);  // the restored player now stands in the volume
    EXPECT_EQ(AnalyticsEvents(), std::vector<std::string>{"start"});
    EXPECT_FALSE(BannerShown()) << "no banner within the first second";
    // Save point 0 is not ahead of a new game's default 0, so nothing writes the key.
    EXPECT_EQ(PrefStore::GetInt("SavePoint", 0), 0);
    EXPECT_FALSE(PrefStore::HasKey("SavePoint"));
    EXPECT_EQ(PrefStore::GetInt("Score", -1), 0);
    EXPECT_TRUE(Obj("/Sector0")->ActiveSelf());
    EXPECT_EQ(Map()->sector, 1) << "guidance moved on to the next sector";
    EXPECT_TRUE(Obj("/SavePoint0")->GetComponent<SavePont>()->triggered);
}

TEST_F(SavePointTest, ReachingTheNextSavePointStoresProgressShowsTheBannerOnce) {
    LoadMission();
    Step(4);
    StepSeconds(1.0);
    EventManager::instance->currentScore = 7;  // as if a story trigger had scored
    MoveTo("/Player", {20, 0, 0});
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 1);
    EXPECT_EQ(PrefStore::GetInt("Score"), 7);
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(BannerText(), "Savepoint");
    EXPECT_TRUE(Obj("/Sector1")->ActiveSelf());
    EXPECT_EQ(Map()->sector, 2);
    // The crate's own place is kept under its name.
    EXPECT_EQ(PrefStore::GetString("Crate_pos"), FloatArrayRecord::Encode(std::vector<float>{5, 0.5f, -20}));

    // Out and in again: a save point fires once per scene load.
    MoveTo("/Player", {20, 0, -30});
    MoveTo("/Player", {20, 0, 0});
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"start", "sector_0_reached"}));
    StepSeconds(4.1);
    EXPECT_FALSE(BannerShown()) << "the save banner hides after 4 seconds";
}

TEST_F(SavePointTest, TheBannerShowsOnlyOnceTheSceneIsASecondOld) {
    const struct {
        double enterAt;
        bool banner;
    } cases[] = {{0.5, false}, {0.95, false}, {1.05, true}, {3.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enterAt);
        PrefStore::DeleteKey("SavePoint");  // each load starts a new game at save point 0
        LoadMission();
        Step(4);  // the silent re-entry of save point 0
        while (Time::TimeSinceLevelLoad() < c.enterAt) Step(1);
        MoveTo("/Player", {20, 0, 0});
        EXPECT_EQ(BannerShown(), c.banner);
        EXPECT_EQ(PrefStore::GetInt("SavePoint"), 1) << "the progress is kept either way";
    }
}

TEST_F(SavePointTest, ASavePointBehindTheStoredOneNeverLowersItNorShowsItsSector) {
    PrefStore::SetInt("SavePoint", 4);
    PrefStore::SetInt("Score", 9);
    PlayerExperience::sectorExperiencePoints = 2;
    LoadMission();
    Step(2);
    EXPECT_TRUE(Camera()->angles.empty()) << "no save point has the stored id";
    ExpectNear(Obj("/Player")->Position(), {0, 0, -50}, 1e-3f);
    StepSeconds(1.0);
    EventManager::instance->currentScore = 11;
    MoveTo("/Player", {40, 0, 0});
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 4);
    EXPECT_EQ(PrefStore::GetInt("Score"), 11);
    EXPECT_EQ(AnalyticsEvents(), std::vector<std::string>{"sector_1_reached"});
    EXPECT_TRUE(BannerShown());
    EXPECT_FALSE(Obj("/Sector2")->ActiveSelf());
    EXPECT_EQ(Map()->sector, 0);
    EXPECT_EQ(PlayerExperience::sectorExperiencePoints, 2) << "nothing banked behind the stored point";
    EXPECT_EQ(PrefStore::GetInt("PlayerXP"), 0);
}

TEST_F(SavePointTest, ACarOnlyCountsWhereCarsMaySaveOrWhenItsRootIsThePlayer) {
    LoadMission();
    Step(4);
    StepSeconds(1.0);
    // Save point 1 takes the player on foot only.
    MoveTo("/VAN", {20, 0, 0});
    EXPECT_EQ(AnalyticsEvents(), std::vector<std::string>{"start"});
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 0);
    EXPECT_FALSE(Obj("/SavePoint1")->GetComponent<SavePont>()->triggered);
    EXPECT_FALSE(Obj("/Sector1")->ActiveSelf());

    // The same car carried under the player's root object counts as the player.
    MoveTo("/VAN", {0, 0, 50});
    Obj("/VAN")->SetParent(Obj("/Player"));
    MoveTo("/Player/VAN", {20, 0, 0});
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 1);
    EXPECT_TRUE(Obj("/Sector1")->ActiveSelf());
}

TEST_F(SavePointTest, ADrivenCarKeepsTheSpawnPlaceAndBothComeBackThereOnTheNextLoad) {
    LoadMission();
    Step(4);
    MoveTo("/VAN", {60, 0, 0});
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 3);
    EXPECT_TRUE(Obj("/Sector3")->ActiveSelf());
    const Vec3 carSpawn = Obj("/SavePoint3/CarSpawn")->Position();
    const Quat carSpawnRot = Obj("/SavePoint3/CarSpawn")->Rotation();
    EXPECT_EQ(FloatArrayRecord::GetVec3("VAN_pos", {}).x, carSpawn.x);

    LoadMission();  // a defeat continued: the same scene once more
    Step(1);
    ExpectNear(Obj("/VAN")->Position(), carSpawn, 1e-3f);
    ExpectSameRotation(Obj("/VAN")->Rotation(), carSpawnRot, 1e-3f);
    ExpectNear(Obj("/Player")->Position(), Obj("/SavePoint3/PlayerSpawn")->Position(), 1e-3f);
    // Save point 3 has no object saver; the crate stays where the scene put it.
    ExpectNear(Obj("/Crate")->Position(), {5, 0.5f, -20}, 1e-3f);
}

TEST_F(SavePointTest, RestoreWaitsUntilEveryScriptHasDoneItsFirstFrame) {
    PrefStore::SetInt("SavePoint", 2);
    LoadMission();
    auto* probe = Obj("/Map")->AddComponent<FirstFrameProbe>();
    Step(1);
    // Start and the first per-frame step still see the scene's own placement.
    ASSERT_EQ(probe->seen.size(), 2u);
    for (Vec3 p : probe->seen) ExpectNear(p, {0, 0, -50}, 1e-3f);
    ExpectNear(Obj("/Player")->Position(), {40, 0, 0}, 1e-3f);
}

TEST_F(SavePointTest, RestoreWithoutSavedPlacesLiftsTheObject) {
    PrefStore::SetInt("SavePoint", 1);
    LoadMission();
    Step(1);
    // Save point 1 has no spawn: its own place and rotation.
    ExpectNear(Obj("/Player")->Position(), {20, 0, 0}, 1e-3f);
    ASSERT_EQ(Camera()->angles.size(), 1u);
    ExpectSameRotation(Camera()->angles[0], Quat::Euler({0, 180, 0}), 1e-3f);
    ExpectNear(Obj("/Crate")->Position(), {5, 0.7f, -20}, 1e-3f);
    ExpectSameRotation(Obj("/Crate")->Rotation(), Quat::Euler({0, 45, 0}), 1e-3f);
    Step(3);
    EXPECT_EQ(AnalyticsEvents(), std::vector<std::string>{"sector_0_reached"});
    EXPECT_FALSE(BannerShown());
    EXPECT_TRUE(Obj("/Sector1")->ActiveSelf()) << "the stored save point shows its own sector again";
    EXPECT_EQ(Map()->sector, 1);
}

TEST_F(SavePointTest, KillsBeforeADefeatAreBankedAtTheNextNewSavePoint) {
    LoadMission();
    Step(4);
    PlayerExperience::AddExperience(3);
    LoadMission();  // defeat, continue
    Step(4);
    EXPECT_EQ(PlayerExperience::sectorExperiencePoints, 3);
    EXPECT_EQ(PrefStore::GetInt("PlayerXP"), 0);
    PlayerExperience::AddExperience(1);
    MoveTo("/Player", {20, 0, 0});
    EXPECT_EQ(PrefStore::GetInt("PlayerXP"), 4);
    EXPECT_EQ(PlayerExperience::sectorExperiencePoints, 0);
}

TEST_F(SavePointTest, IdsPastTheMilestoneTableRecordNothing) {
    std::string mission = kMission;
    mission.replace(mission.find("\"id\": 2"), 7, "\"id\": 9");
    Load(mission);
    Step(4);
    MoveTo("/Player", {40, 0, 0});
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 9);
    EXPECT_EQ(AnalyticsEvents(), std::vector<std::string>{"start"});
}

TEST_F(SavePointTest, DisarmedSectorContentsStayHidden) {
    std::string mission = kMission;
    const std::string sp2 = R"({"type": "EnableObjects", "obj": [{"ref": "/Sector2"}]})";
    mission.replace(mission.find(sp2), sp2.size(),
                    R"({"type": "EnableObjects", "armed": false, "obj": [{"ref": "/Sector2"}]})");
    Load(mission);
    Step(4);
    MoveTo("/Player", {40, 0, 0});
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 2);
    EXPECT_FALSE(Obj("/Sector2")->ActiveSelf());
    EXPECT_FALSE(Obj("/SavePoint2")->GetComponent<EnableObjects>()->triggered);
}

}  // namespace
}  // namespace hp::test
