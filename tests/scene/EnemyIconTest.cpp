// Enemy marks on the mini-map: made a second after the enemy is enabled, near over the enemy or
// far on the ring by 3-D distance, gone on death, never made for an enemy already dead, one pair
// per enemy, hidden while it is disabled and removed with it.
#include <gtest/gtest.h>

#include <string>

#include "NewScripts/EnemyIcon.h"
#include "NewScripts/MiniMap.h"
#include "host/scene/Runtime.h"
#include "platform/CharacterHealth.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

constexpr const char* kEnemy = R"({"name": "Enemy", "tag": "Enemy", "position": [30, 0, 0], "components": [
        {"type": "CharacterHealth", "DontChangeInitHealth": true},
        {"type": "EnemyIcon", "iconTemplateFar": {"ref": "/EnemyFar"}, "iconTemplateNear": {"ref": "/EnemyNear"}}]})";

std::string IconScene(bool withMap = true) {
    std::string s = R"({"objects": [
        {"name": "Player", "tag": "Player"},
        {"name": "PlayerIcon"},
        {"name": "EnemyFar", "active": false}, {"name": "EnemyNear", "active": false, "rotation": [0, 40, 0]},)";
    if (withMap)
        s += R"({"name": "Map", "components": [{"type": "MiniMap",
            "playerIndicatorTransform": {"ref": "/PlayerIcon"}, "playerTransform": {"ref": "/Player"}}]},)";
    return s + kEnemy + "]}";
}

class EnemyIconTest : public SceneFixture {
protected:
    EnemyIcon* Icon() { return Obj("/Enemy") ? Obj("/Enemy")->GetComponent<EnemyIcon>() : nullptr; }
    // Copies of a template at the scene root (the template itself not counted).
    int Copies(const std::string& name) {
        int n = 0;
        for (SceneObject* r : Rt().Roots())
            if (r->Name() == name && !r->IsDestroyed()) ++n;
        return n - 1;
    }
};

TEST_F(EnemyIconTest, IconsComeASecondInNearOrFarByDistanceAndGoOnDeath) {
    Load(IconScene());
    StepSeconds(0.95);
    EXPECT_EQ(Copies("EnemyFar"), 0) << "no mark during the first second";
    StepSeconds(0.1);
    ASSERT_EQ(Copies("EnemyFar"), 1);
    ASSERT_EQ(Copies("EnemyNear"), 1);
    SceneObject* farIcon = Icon()->indicatorFar.Get();
    SceneObject* nearIcon = Icon()->indicatorNear.Get();

    struct Case {
        const char* what;
        Vec3 enemy;
        bool near;
        Vec3 icon;
    };
    const Case cases[] = {
        {"30 away", {30, 0, 0}, true, {30, 250, 0}},
        {"50 away", {0, 0, 50}, false, {0, 300, 46}},
        // 3-D distance 50: far, and only the level part (0.6) of the direction rides the ring.
        {"on a roof 40 up and 30 along x", {30, 40, 0}, false, {27.6f, 300, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Obj("/Enemy")->SetPosition(c.enemy);
        Step(1);
        EXPECT_EQ(nearIcon->ActiveSelf(), c.near);
        EXPECT_EQ(farIcon->ActiveSelf(), !c.near);
        SceneObject* shown = c.near ? nearIcon : farIcon;
        ExpectNear(shown->Position(), c.icon, 1e-3f);
        if (c.near) {
            // Flat, facing the map camera above, with the heading it was made with.
            ExpectNear(shown->Forward(), {0, -1, 0}, 1e-3f);
            ExpectNear(shown->Up(), {0, 0, 1}, 1e-3f);
        } else {
            ExpectNear(shown->Forward(), (Vec3{0, 300, 0} - c.icon).Normalized(), 1e-3f);
        }
    }

    Obj("/Enemy")->GetComponent<CharacterHealth>()->Deal(500);
    Step(1);
    EXPECT_EQ(Copies("EnemyFar"), 0);
    EXPECT_EQ(Copies("EnemyNear"), 0);
    Step(5);  // and the script stays idle
    EXPECT_EQ(Copies("EnemyFar"), 0);
}

TEST_F(EnemyIconTest, NoMarksForAnEnemyKilledInItsFirstSecond) {
    Load(IconScene());
    StepSeconds(0.5);
    Obj("/Enemy")->GetComponent<CharacterHealth>()->Deal(500);
    StepSeconds(1.5);
    EXPECT_EQ(Copies("EnemyFar"), 0);
    EXPECT_EQ(Copies("EnemyNear"), 0);
}

TEST_F(EnemyIconTest, ADisabledEnemyHidesItsMarksGetsNoSecondPairAndTakesThemWhenDestroyed) {
    Load(IconScene());
    StepSeconds(1.1);
    ASSERT_EQ(Copies("EnemyNear"), 1);
    SceneObject* nearIcon = Icon()->indicatorNear.Get();
    EXPECT_TRUE(nearIcon->ActiveSelf());

    Obj("/Enemy")->SetActive(false);
    Step(1);
    EXPECT_FALSE(Icon()->indicatorNear->ActiveSelf());
    EXPECT_FALSE(Icon()->indicatorFar->ActiveSelf());

    Obj("/Enemy")->SetActive(true);
    StepSeconds(1.5);
    EXPECT_EQ(Copies("EnemyNear"), 1) << "one pair per enemy";
    EXPECT_EQ(Copies("EnemyFar"), 1);
    EXPECT_TRUE(Icon()->indicatorNear->ActiveSelf());

    Scene::Destroy(Obj("/Enemy"));
    Step(2);
    EXPECT_EQ(Copies("EnemyNear"), 0);
    EXPECT_EQ(Copies("EnemyFar"), 0);
}

TEST_F(EnemyIconTest, WithoutAMiniMapTheScriptRemovesItselfAndTheEnemyStays) {
    Load(IconScene(false));
    StepSeconds(0.8);
    EXPECT_NE(Icon(), nullptr);
    StepSeconds(0.2);
    EXPECT_EQ(Icon(), nullptr);
    EXPECT_NE(Obj("/Enemy"), nullptr);
    StepSeconds(1);
    EXPECT_EQ(Copies("EnemyFar"), 0);
}

// The game's gunmen carry an EnemyIcon; a scene gives it its map's templates.
TEST_F(EnemyIconTest, AGunmanPlacedWithTheMapsTemplatesIsMarked) {
    Load(R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [80, 1, 80]}]},
        {"name": "Player", "tag": "Player"}, {"name": "PlayerIcon"},
        {"name": "EnemyFar", "active": false}, {"name": "EnemyNear", "active": false},
        {"name": "Map", "components": [{"type": "MiniMap",
            "playerIndicatorTransform": {"ref": "/PlayerIcon"}, "playerTransform": {"ref": "/Player"}}]},
        {"prefab": "Gunman", "name": "Enemy", "position": [10, 0, 0], "components": [
            {"type": "EnemyIcon", "iconTemplateFar": {"ref": "/EnemyFar"}, "iconTemplateNear": {"ref": "/EnemyNear"}}]}]})");
    StepSeconds(1.1);
    EXPECT_EQ(Copies("EnemyNear"), 1);
    EXPECT_EQ(Copies("EnemyFar"), 1);
}

}  // namespace
}  // namespace hp::test
