// Character health: the experience rules, regeneration and clamping, death and its messages.
#include <gtest/gtest.h>

#include "platform/CharacterHealth.h"
#include "platform/PlayerExperience.h"
#include "platform/PrefStore.h"
#include "platform/Registry.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Counts the OnDead messages heard in the current test. It lives outside the component so a test
// can read it without looking up the watcher, which also means SetUp has to zero it.
int g_deadMessages = 0;

class DeathWatcher : public SceneScript {
public:
    void OnDead() { ++g_deadMessages; }
};
// The scene JSON asks for the watcher by this registered name, and the Op entry exposes OnDead
// under the message's name.
HP_REGISTER(DeathWatcher, "TestDeathWatcher") { t.Op("OnDead", &DeathWatcher::OnDead); }

// Health only asks whether a navigation agent is there; until the navigation service
// registers one, a stand-in of that name serves the test.
class StandInAgent : public Component {};
const TypeInfo* EnsureAgentType() {
    if (auto* t = Registry::Get().Find("NavMeshAgent")) return t;
    Registry::Get().Register<StandInAgent>("NavMeshAgent");
    return Registry::Get().Find("NavMeshAgent");
}

class CharacterHealthTest : public SceneFixture {
protected:
    // The experience points and the message counter are statics that outlive a test, so both go
    // back to zero here; otherwise one test's kills would show up in the next one's counts.
    void SetUp() override {
        SceneFixture::SetUp();
        EnsureAgentType();
        PlayerExperience::sectorExperiencePoints = 0;
        g_deadMessages = 0;
    }
    // The object must exist and carry a CharacterHealth, since both pointers are dereferenced
    // unchecked.
    CharacterHealth& HealthOf(std::string_view path) { return *Obj(path)->GetComponent<CharacterHealth>(); }
};

// The rows fit a maximum of 30 plus the experience, capped at 100: 11 gives 41, while 75 would
// give 105 and stops at 100. Player regeneration drops from 1 to 0.5 between 10 and 11 points,
// replacing the 7 set in the scene.
TEST_F(CharacterHealthTest, ExperienceSetsEnemyMaximumAndPlayerRegeneration) {
    struct Case {
        int xp;
        float enemyMax;
        float playerRegen;
    };
    for (Case c :
         {Case{0, 30, 1}, Case{10, 40, 1}, Case{11, 41, 0.5f}, Case{75, 100, 0.5f}, Case{500, 100, 0.5f}}) {
        // Stored before the scene loads, so the value is in place when the components start.
        PrefStore::SetInt("PlayerXP", c.xp);
        Load(R"({"objects": [
            {"name": "E", "tag": "Enemy", "components": [{"type": "CharacterHealth"}]},
            {"name": "Fixed", "tag": "Enemy", "components": [
                {"type": "CharacterHealth", "DontChangeInitHealth": true, "MaxHealth": 250, "Health": 250}]},
            {"name": "P", "tag": "Player", "components": [{"type": "CharacterHealth", "Regeneration": 7}]}
        ]})");
        Step();
        SCOPED_TRACE("PlayerXP " + std::to_string(c.xp));
        EXPECT_FLOAT_EQ(HealthOf("/E").MaxHealth, c.enemyMax);
        EXPECT_FLOAT_EQ(HealthOf("/E").Health, c.enemyMax);  // starts full at the new maximum
        EXPECT_FLOAT_EQ(HealthOf("/P").Regeneration, c.playerRegen);
        EXPECT_FLOAT_EQ(HealthOf("/Fixed").MaxHealth, 250);
        EXPECT_FLOAT_EQ(HealthOf("/Fixed").Health, 250);
    }
}

TEST_F(CharacterHealthTest, RegeneratesAndIsKeptWithinMaximum) {
    // The object has no tag, so neither the enemy maximum nor the player regeneration rule
    // replaces these numbers.
    Load(R"({"objects": [{"name": "P", "components": [
        {"type": "CharacterHealth", "Health": 50, "MaxHealth": 100, "Regeneration": 2}]}]})");
    StepSeconds(1.0);
    // One second at 2 per second takes 50 to 52.
    EXPECT_NEAR(HealthOf("/P").Health, 52.0f, 0.05f);
    HealthOf("/P").Health += 500;  // a heal past the maximum
    Step();
    EXPECT_FLOAT_EQ(HealthOf("/P").Health, 100);
    HealthOf("/P").Health = -5;
    Step();
    // Only a lower bound, because regeneration may already have added a little in the same step.
    EXPECT_GE(HealthOf("/P").Health, 0.0f);
    EXPECT_FALSE(HealthOf("/P").IsDead());  // only damage kills
}

TEST_F(CharacterHealthTest, DeathSendsOnDeadOnceInvokesEventAndStaysAtZero) {
    Load(R"({"objects": [
        {"name": "Defeat", "active": false},
        {"name": "P", "tag": "Player", "components": [
            {"type": "CharacterHealth", "Regeneration": 5, "DontChangeInitHealth": true,
             "onDead": [{"target": {"ref": "/Defeat"}, "component": "SceneObject", "op": "SetActive", "arg": true}]},
            {"type": "TestDeathWatcher"}]}
    ]})");
    Step();
    auto& h = HealthOf("/P");
    h.Deal(60, Vec3{1, 2, 3});
    EXPECT_FLOAT_EQ(h.Health, 40);
    EXPECT_EQ(h.LastHitPoint(), (Vec3{1, 2, 3}));
    EXPECT_EQ(g_deadMessages, 0);
    // 40 - 40 leaves exactly 0. No step follows before the checks, so the message and the onDead
    // event must both happen inside Deal.
    h.Deal(40);  // exactly 0 is death
    EXPECT_TRUE(h.IsDead());
    EXPECT_EQ(g_deadMessages, 1);
    EXPECT_TRUE(Obj("/Defeat")->ActiveSelf());
    h.Deal(10);
    h.Health = 80;  // a late heal does not revive
    // A second of regeneration at 5 must not lift the dead character either; the 80 written above
    // is back at 0 by the end.
    StepSeconds(1.0);
    EXPECT_EQ(g_deadMessages, 1);
    EXPECT_FLOAT_EQ(h.Health, 0);
    EXPECT_EQ(PlayerExperience::sectorExperiencePoints, 0);  // not an enemy
}

TEST_F(CharacterHealthTest, EnemyDeathWithAgentEarnsOnePointBankedAtSave) {
    PrefStore::SetInt("PlayerXP", 75);
    Load(R"({"objects": [
        {"name": "Gunman", "tag": "Enemy", "components": [{"type": "CharacterHealth"}, {"type": "NavMeshAgent"}]},
        {"name": "Gunman2", "tag": "Enemy", "components": [{"type": "CharacterHealth"}, {"type": "NavMeshAgent"}]},
        {"name": "Crate", "tag": "Enemy", "components": [{"type": "CharacterHealth"}]},
        {"name": "Friend", "components": [{"type": "CharacterHealth"}, {"type": "NavMeshAgent"}]}
    ]})");
    Step();
    // Only the two gunmen score: the crate has no agent and the friend lacks the Enemy tag.
    for (auto* name : {"/Gunman", "/Gunman2", "/Crate", "/Friend"}) HealthOf(name).Deal(1000);
    HealthOf("/Gunman").Deal(1000);  // a dead gunman counts once
    EXPECT_EQ(PlayerExperience::sectorExperiencePoints, 2);
    // The total is the stored 75 plus the 2 earned in this sector, readable before anything is
    // saved.
    EXPECT_EQ(PlayerExperience::CurrentExperiencePoints(), 77);
    // Each scoring death logs the running sector count, so the repeated hit on the dead gunman
    // adds no third line.
    EXPECT_EQ(Logs(), (std::vector<std::string>{"1", "2"}));
    // Saving moves the 2 points into PlayerXP and clears the sector count, so the total stays 77
    // instead of counting them twice.
    PlayerExperience::SaveExperience();
    EXPECT_EQ(PrefStore::GetInt("PlayerXP"), 77);
    EXPECT_EQ(PlayerExperience::sectorExperiencePoints, 0);
    EXPECT_EQ(PlayerExperience::CurrentExperiencePoints(), 77);
}

}  // namespace
}  // namespace hp::test
