// The mini-map and the enemies' map icons: the guidance from sector to sector after each save
// point, the near and far icons by 3-D distance, the map turning with the character, and the
// enemy marks made a second in, hidden, removed on death and never doubled.
#include <gtest/gtest.h>

#include <string>

#include "NewScripts/EnemyIcon.h"
#include "NewScripts/MiniMap.h"
#include "host/scene/Runtime.h"
#include "platform/CharacterHealth.h"
#include "platform/PrefStore.h"
#include "platform/Rendering.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// The player at the origin facing +z; five sectors; the map icons and camera high above.
std::string MapScene(const std::string& extra = "") {
    return R"({"objects": [
        {"name": "Player", "tag": "Player"},
        {"name": "Car", "position": [-80, 0, 0], "rotation": [0, 180, 0]},
        {"name": "PlayerIcon"}, {"name": "MapCamera", "components": [{"type": "Camera", "orthographic": true,
            "orthographicSize": 60, "rect": [0.75, 0.65, 0.23, 0.33], "depth": 5}]},
        {"name": "FarIcon"}, {"name": "NearIcon", "rotation": [0, 30, 0]},
        {"name": "S0", "position": [10, 0, 0]}, {"name": "S1", "position": [20, 0, 0]},
        {"name": "S2", "position": [30, 0, 0]}, {"name": "S3", "position": [40, 0, 0]},
        {"name": "S4", "position": [50, 0, 0]},
        {"name": "Map", "components": [{"type": "MiniMap",
            "playerIndicatorTransform": {"ref": "/PlayerIcon"}, "playerTransform": {"ref": "/Player"},
            "miniMapCamera": {"ref": "/MapCamera"},
            "nextSectorIndicatorFarTransform": {"ref": "/FarIcon"},
            "nextSectorIndicatorNearTransform": {"ref": "/NearIcon"},
            "sectors": [{"ref": "/S0"}, {"ref": "/S1"}, {"ref": "/S2"}, {"ref": "/S3"}, {"ref": "/S4"}]}]})" +
           extra + "]}";
}

class MiniMapTest : public SceneFixture {
protected:
    MiniMap& Map() { return *Obj("/Map")->GetComponent<MiniMap>(); }
    SceneObject* Guided() { return Map().nextSectorTransform.Get(); }
};

TEST_F(MiniMapTest, TheFirstSectorAfterAStoredSavePointAndStoresTheListDoesNotReach) {
    struct Case {
        const char* what;
        int stored;          // < -100: nothing stored
        int calls;           // SetNextSector calls
        const char* guided;  // the target after them; "" none
        int counter;
    };
    const Case cases[] = {
        {"new game", -1000, 1, "S0", 1},
        {"restored at save point 3", 3, 1, "S3", 4},
        {"restored at 3, then the next save point", 3, 2, "S4", 5},
        {"past the last entry later keeps the last target", 3, 3, "S4", 6},
        {"a negative stored save point guides nowhere", -2, 1, "", -1},
        {"a stored save point past the list guides nowhere", 9, 1, "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrefStore::DeleteKey("SavePoint");
        if (c.stored > -100) PrefStore::SetInt("SavePoint", c.stored);
        Load(MapScene());
        Step(1);
        EXPECT_EQ(Map().currentSector, c.stored > -100 ? c.stored : 0);
        EXPECT_EQ(Guided(), nullptr) << "nothing guided before the first save point";
        for (int i = 0; i < c.calls; ++i) Map().SetNextSector();
        EXPECT_EQ(Map().currentSector, c.counter);
        if (*c.guided) {
            ASSERT_NE(Guided(), nullptr);
            EXPECT_EQ(Guided()->Name(), c.guided);
        } else {
            EXPECT_EQ(Guided(), nullptr);
        }
    }
}

TEST_F(MiniMapTest, NearIconOnTheSectorUnder46FarIconOnTheRingBeyondCountingHeight) {
    struct Case {
        const char* what;
        Vec3 sector;
        bool near;
        Vec3 icon;  // where the shown icon sits
    };
    const Case cases[] = {
        {"45.9 away", {45.9f, 0, 0}, true, {45.9f, 250, 0}},
        {"46.0 away", {46.0f, 0, 0}, false, {46, 300, 0}},
        {"far behind", {0, 0, -200}, false, {0, 300, -46}},
        // 3-D distance 50, so far; the level part of the unit direction is 0.6 of the ring.
        {"high above", {30, 40, 0}, false, {27.6f, 300, 0}},
    };
    Load(MapScene());
    Step(1);
    Map().SetNextSector();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Obj("/S0")->SetPosition(c.sector);
        Step(1);
        EXPECT_EQ(Obj("/NearIcon")->ActiveSelf(), c.near);
        EXPECT_EQ(Obj("/FarIcon")->ActiveSelf(), !c.near);
        SceneObject* shown = Obj(c.near ? "/NearIcon" : "/FarIcon");
        ExpectNear(shown->Position(), c.icon, 1e-3f);
        if (c.near) {
            ExpectSameRotation(shown->Rotation(), Quat::Euler(0, 30, 0));  // its own turn is left alone
        } else {
            // Faces the player's arrow.
            ExpectNear(shown->Forward(), (Vec3{0, 300, 0} - c.icon).Normalized(), 1e-3f);
        }
    }
}

TEST_F(MiniMapTest, TheMapTurnsWithTheCharacterAndFollowsTheCarWhileItIsDriven) {
    Load(MapScene());
    Step(1);
    Obj("/Player")->SetPositionAndRotation({5, 1, 7}, Quat::Euler(0, 90, 0));
    Step(1);
    ExpectNear(Obj("/PlayerIcon")->Position(), {5, 300, 7});
    ExpectNear(Obj("/MapCamera")->Position(), {5, 600, 7});
    ExpectSameRotation(Obj("/PlayerIcon")->Rotation(), Quat::Euler(90, 90, 0), 1e-4f);
    ExpectSameRotation(Obj("/MapCamera")->Rotation(), Quat::Euler(90, 90, 0), 1e-4f);
    // Looking straight down, heading up: the character's forward is the top of the map.
    ExpectNear(Obj("/MapCamera")->Forward(), {0, -1, 0}, 1e-4f);
    ExpectNear(Obj("/MapCamera")->Up(), {1, 0, 0}, 1e-4f);
    Camera* cam = Obj("/MapCamera")->GetComponent<Camera>();
    ExpectNear(cam->WorldToViewportPoint({5, 0, 7}), {0.5f, 0.5f, 600}, 1e-3f);

    // With no guidance target both guidance icons are left as they were.
    EXPECT_TRUE(Obj("/FarIcon")->ActiveSelf());
    EXPECT_TRUE(Obj("/NearIcon")->ActiveSelf());

    // The car's enter/exit component hands the map the car, and the character again.
    ASSERT_TRUE(Rt().CallOp(Map(), "SetMainCharacter", Arg(Obj("/Car"))));
    Step(1);
    ExpectNear(Obj("/PlayerIcon")->Position(), {-80, 300, 0});
    ExpectSameRotation(Obj("/MapCamera")->Rotation(), Quat::Euler(90, 180, 0), 1e-4f);
    ASSERT_TRUE(Rt().CallOp(Map(), "SetMainCharacter", Arg(Obj("/Player"))));
    Step(1);
    ExpectNear(Obj("/PlayerIcon")->Position(), {5, 300, 7});
}

}  // namespace
}  // namespace hp::test
