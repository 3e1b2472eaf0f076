// The position savers of the save points and the sector contents hidden at a mission's start:
// what is stored, what a restore does with absent or damaged records.
#include <gtest/gtest.h>

#include "NewScripts/SaveCarPosition.h"
#include "NewScripts/SaveObjectPosition.h"
#include "platform/FloatArrayRecord.h"
#include "platform/PrefStore.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Two saver components write an object's place to the preferences under its name plus "_pos" and
// "_rot", and the tests remove or damage those records to see what a restore then does. The
// fixture loads one scene for both savers and runs a frame before fetching them; the pointers
// belong to that scene, so a test that loads another must fetch them again. The sector tests
// further down use a separate fixture and show how a stored save point changes what is hidden at
// the start.
class PositionSaverTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        Load(R"({"objects": [
            {"name": "Spawn", "position": [10, 1, -4], "rotation": [0, 90, 0]},
            {"name": "VAN", "position": [3, 0, 3], "rotation": [0, 30, 0]},
            {"name": "Crate", "position": [2, 0.5, 7], "rotation": [0, 45, 0]},
            {"name": "SavePoint", "components": [
                {"type": "SaveCarPosition", "spawnPoint": {"ref": "/Spawn"}, "car": {"ref": "/VAN"}},
                {"type": "SaveObjectPosition", "obj": {"ref": "/Crate"}}]}]})");
        Step(1);
        car = Obj("/SavePoint")->GetComponent<SaveCarPosition>();
        object = Obj("/SavePoint")->GetComponent<SaveObjectPosition>();
    }
    SaveCarPosition* car = nullptr;
    SaveObjectPosition* object = nullptr;
};

TEST_F(PositionSaverTest, CarSaverStoresTheSpawnPlaceNotTheCars) {
    car->SavePosition();
    // The van stands at (3, 0, 3), so finding the spawn point's (10, 1, -4) under the van's key
    // shows which place was stored.
    EXPECT_EQ(PrefStore::GetString("VAN_pos"), FloatArrayRecord::Encode(std::vector<float>{10, 1, -4}));
    ExpectSameRotation(FloatArrayRecord::GetQuat("VAN_rot", {}), Obj("/Spawn")->Rotation());

    EXPECT_TRUE(car->LoadPosition());
    ExpectNear(Obj("/VAN")->Position(), {10, 1, -4});
    ExpectSameRotation(Obj("/VAN")->Rotation(), Obj("/Spawn")->Rotation());
}

TEST_F(PositionSaverTest, CarStaysWhenEitherRecordIsMissing) {
    for (const char* missing : {"VAN_pos", "VAN_rot"}) {
        SCOPED_TRACE(missing);
        // Writes both records afresh, which also puts back the one deleted in the round before.
        // The van is still at its start, because saving does not move it and the incomplete load
        // is refused.
        car->SavePosition();
        PrefStore::DeleteKey(missing);
        EXPECT_FALSE(car->LoadPosition());
        ExpectNear(Obj("/VAN")->Position(), {3, 0, 3});
    }
}

TEST_F(PositionSaverTest, CarWithADamagedPositionRecordGoesToTheOriginWithItsStoredRotation) {
    car->SavePosition();
    // 1 + 3 bytes: not a whole number of floats.
    PrefStore::SetString("VAN_pos", "AAAAgA==");
    // Both records exist, so the load goes ahead; the unreadable position counts as zero instead
    // of stopping it.
    EXPECT_TRUE(car->LoadPosition());
    ExpectNear(Obj("/VAN")->Position(), {0, 0, 0});
    ExpectSameRotation(Obj("/VAN")->Rotation(), Obj("/Spawn")->Rotation());
    auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("Corrupt preference file for VAN_pos"), std::string::npos) << logs[0];
}

TEST_F(PositionSaverTest, ObjectSaverRoundTripsItsOwnPlace) {
    object->SavePosition();
    // Taken before the crate is moved, as that is the place the restore must bring back.
    const Quat saved = Obj("/Crate")->Rotation();
    Obj("/Crate")->SetPositionAndRotation({-1, -1, -1}, Quat::Identity());
    object->LoadPosition();
    ExpectNear(Obj("/Crate")->Position(), {2, 0.5f, 7});
    ExpectSameRotation(Obj("/Crate")->Rotation(), saved);
}

TEST_F(PositionSaverTest, ObjectWithoutRecordsRisesByPointTwoAndKeepsItsRotation) {
    object->SavePosition();
    // Saving first makes the key checks below meaningful: Reset has two real records to delete.
    object->Reset();
    EXPECT_FALSE(PrefStore::HasKey("Crate_pos"));
    EXPECT_FALSE(PrefStore::HasKey("Crate_rot"));
    const Quat before = Obj("/Crate")->Rotation();
    object->LoadPosition();
    // Without a record the crate is lifted from where it stands: 0.5 + 0.2 = 0.7, with x and z
    // unchanged.
    ExpectNear(Obj("/Crate")->Position(), {2, 0.7f, 7});
    ExpectSameRotation(Obj("/Crate")->Rotation(), before);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(PositionSaverTest, ShortRotationRecordGivesTheIdentityWithoutAnError) {
    object->SavePosition();
    // Three whole floats where a rotation needs four. This gives the identity silently, whereas a
    // record that is not a whole number of floats logs an error.
    FloatArrayRecord::SetFloatArray("Crate_rot", std::vector<float>{0.1f, 0.2f, 0.3f});
    object->LoadPosition();
    ExpectSameRotation(Obj("/Crate")->Rotation(), Quat::Identity());
    EXPECT_TRUE(Logs().empty());
}

TEST_F(PositionSaverTest, ResetOfAnAbsentRecordIsHarmless) {
    // Nothing has been saved in this test, so both calls delete keys that are not there.
    car->Reset();
    object->Reset();
    EXPECT_FALSE(PrefStore::HasKey("VAN_pos"));
    EXPECT_TRUE(Logs().empty());
}

// Loading is left to each test instead of SetUp, so that a test can store the "SavePoint"
// preference before the scene starts.
class SectorContentsTest : public SceneFixture {
protected:
    void LoadSectors() {
        Load(R"({"objects": [
            {"name": "Sectors", "components": [{"type": "DisableObjects", "firstObj": {"ref": "/Intro"},
                "obj": [{"ref": "/Sector0"}, {"ref": "/Sector1"}]}]},
            {"name": "Intro"}, {"name": "Sector0"}, {"name": "Sector1"}]})");
    }
};

TEST_F(SectorContentsTest, NewMissionHidesTheSectorsButKeepsTheIntro) {
    LoadSectors();
    Step(3);
    EXPECT_FALSE(Obj("/Sector0")->ActiveSelf());
    EXPECT_FALSE(Obj("/Sector1")->ActiveSelf());
    EXPECT_TRUE(Obj("/Intro")->ActiveSelf());
}

TEST_F(SectorContentsTest, ContinuedMissionHidesTheIntroAtTheEndOfTheFirstFrame) {
    // This stored value is the one difference in setup from the new mission above, where the intro
    // stays visible.
    PrefStore::SetInt("SavePoint", 1);
    LoadSectors();
    Step(1);
    EXPECT_FALSE(Obj("/Sector0")->ActiveSelf());
    EXPECT_FALSE(Obj("/Intro")->ActiveSelf());
}

}  // namespace
}  // namespace hp::test
