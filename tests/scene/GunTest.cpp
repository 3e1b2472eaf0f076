// Guns in a character's hands: the clip, reloading, the aim ray and what a hit delivers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/Gun.h"
#include "platform/Hit.h"
#include "platform/PlayerExperience.h"
#include "platform/PrefStore.h"
#include "platform/Scene.h"
#include "tests/scene/PhysicsSceneFixture.h"

namespace hp::test {
namespace {

std::vector<Hit> g_hits;

class HitWatcher : public SceneScript {
public:
    void OnHit(Hit h) { g_hits.push_back(h); }
};
HP_REGISTER(HitWatcher, "TestHitWatcher") { t.Op("OnHit", &HitWatcher::OnHit); }

// A shooter at the origin facing +z with a gun at chest height, a dummy 10 units ahead, and
// whatever `extra` adds; `gun` adds fields to the gun.
std::string Range(const std::string& gun, const std::string& extra = "") {
    return R"({"objects": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
        {"name": "Shooter", "components": [
            {"type": "CharacterMotor", "Weapons": [{"ref": "Gun"}], "Weapon": 1, "EquipTime": 0}],
         "children": [{"name": "Gun", "position": [0.3, 1.4, 0.5], "components": [{"type": "Gun")" +
           gun + R"(}]}]},
        {"name": "Dummy", "position": [0, 1, 10], "components": [
            {"type": "BoxCollider", "size": [1, 2, 1]},
            {"type": "CharacterHealth", "DontChangeInitHealth": true},
            {"type": "TestHitWatcher"}]})" +
           extra + "]}";
}

class GunTest : public PhysicsSceneFixture {
protected:
    void SetUp() override {
        PhysicsSceneFixture::SetUp();
        g_hits.clear();
    }
    CharacterMotor& M() { return *Obj("/Shooter")->GetComponent<CharacterMotor>(); }
    Gun& G() { return *Obj("/Shooter/Gun")->GetComponent<Gun>(); }
    CharacterHealth& Dummy() { return *Obj("/Dummy")->GetComponent<CharacterHealth>(); }
    // One frame of holding the trigger at `target`.
    void FireAt(Vec3 target) {
        M().SetLookTarget(target);
        M().FireTarget = target;
        M().InputAim();
        M().InputFire();
        Step();
    }
};

TEST_F(GunTest, FiresUntilTheClipIsEmptyThenReloadsWhileNotReady) {
    Load(Range(R"(, "ClipSize": 3, "ShotsInClip": 3, "FireInterval": 0.1, "ReloadTime": 0.5, "Recoil": 0)"));
    Step();
    ASSERT_TRUE(M().IsGunReady());
    ASSERT_EQ(M().Gun(), &G());

    // Frames at which a shot went off, and how long the gun was not ready after the last one.
    std::vector<int> shotFrames;
    int notReadyFrames = 0;
    for (int f = 0; f < 60; ++f) {
        int before = G().ShotsFired();
        FireAt({0, 1, 10});
        if (G().ShotsFired() > before) shotFrames.push_back(f);
        if (!M().IsGunReady()) {
            ++notReadyFrames;
            EXPECT_TRUE(G().IsReloading());
            EXPECT_FALSE(G().CanFire());
        }
    }
    // Three shots at least the interval apart, then a reload of 0.5 s (30 frames), then more.
    ASSERT_GE(shotFrames.size(), 4u);
    EXPECT_GE(shotFrames[1] - shotFrames[0], 6);
    EXPECT_GE(shotFrames[2] - shotFrames[1], 6);
    EXPECT_GE(shotFrames[3] - shotFrames[2], 30);
    EXPECT_NEAR(notReadyFrames, 30, 1);
    EXPECT_EQ(g_hits.size(), shotFrames.size());

    // A reload asked for early refills a part-used clip; a full clip does not reload.
    while (G().ShotsInClip == G().ClipSize) FireAt({0, 1, 10});
    Step(10);
    M().InputReload();
    Step();
    EXPECT_TRUE(G().IsReloading());
    EXPECT_FALSE(M().IsGunReady());
    Step(31);
    EXPECT_EQ(G().ShotsInClip, 3);
    EXPECT_TRUE(M().IsGunReady());
    M().InputReload();
    Step();
    EXPECT_FALSE(G().IsReloading());

    // Without aiming the trigger does nothing; changing weapons takes the gun out of hand.
    int fired = G().ShotsFired();
    M().InputFire();
    Step(10);
    EXPECT_EQ(G().ShotsFired(), fired);
    M().InputWeapon(0);
    Step();
    EXPECT_EQ(M().Gun(), nullptr);
    EXPECT_FALSE(M().IsGunReady());
    FireAt({0, 1, 10});
    EXPECT_EQ(G().ShotsFired(), fired);
}

TEST_F(GunTest, AHitSendsOnHitWithTheRecordAndDamagesTheHealthThere) {
    Load(Range(R"(, "Damage": 30, "Recoil": 0)"));
    Step();
    ClearTrace();
    FireAt({0, 1, 10});
    ASSERT_EQ(g_hits.size(), 1u);
    const Hit& h = g_hits[0];
    EXPECT_NEAR(h.position.z, 9.5f, 1e-3f);  // the dummy's near face
    EXPECT_NEAR(h.position.y, 1.0f, 0.05f);
    EXPECT_NEAR(h.normal.z, -1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(h.damage, 30);
    EXPECT_EQ(h.attacker.Get(), Obj("/Shooter"));
    EXPECT_FLOAT_EQ(Dummy().Health, 70);
    auto hits = Trace("hit");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["shooter"], "/Shooter");
    EXPECT_EQ(hits[0]["target"], "/Dummy");

    // A shot that meets nothing within range hits nobody.
    Step(10);
    FireAt({0, 30, 10});
    EXPECT_EQ(g_hits.size(), 1u);
    EXPECT_FLOAT_EQ(Dummy().Health, 70);
    EXPECT_EQ(Trace("shot").size(), 1u);
}

TEST_F(GunTest, AimRayPassesTheHolderAndReturnsTheNearestHit) {
    // The shooter carries a shield in front of the muzzle; a crate stands between it and the dummy.
    Load(Range(R"(, "Range": 20)", R"(,
        {"name": "Crate", "position": [0, 0.5, 5], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]})"));
    SceneObject* shield = Scene::CreateObject("Shield", Obj("/Shooter"));
    shield->SetLocalPosition({0, 1, 0.8f});
    shield->AddComponent<BoxCollider>()->SetSize({1, 3, 0.1f});
    Step(2);
    RaycastHit hit;
    M().FireTarget = {0, 1.4f, 10};
    Step();
    ASSERT_TRUE(G().AimRaycast(hit));
    EXPECT_EQ(hit.Object(), Obj("/Dummy"));  // over the crate, through its own shield
    M().FireTarget = {0.3f, 0.5f, 10};
    Step();
    ASSERT_TRUE(G().AimRaycast(hit));
    EXPECT_EQ(hit.Object(), Obj("/Crate"));
    M().FireTarget = {0.3f, 1.4f, -10};
    Step();
    EXPECT_FALSE(G().AimRaycast(hit));  // nothing behind within range
    // However much of its own gear lies on the ray.
    for (int i = 0; i < 20; ++i) {
        SceneObject* plate = Scene::CreateObject("Plate", shield);
        plate->SetLocalPosition({0, 0.4f, 0.2f + 0.1f * static_cast<float>(i)});
        plate->AddComponent<BoxCollider>()->SetSize({2, 2, 0.05f});
    }
    M().FireTarget = {0.3f, 1.4f, 10};
    Step(2);
    ASSERT_TRUE(G().AimRaycast(hit));
    EXPECT_EQ(hit.Object(), Obj("/Dummy"));
}

TEST_F(GunTest, AimRayFollowsTheFireTargetAsSoonAsItIsWritten) {
    // A fighter writes its fire target and checks the aim ray in the same per-frame hook, before
    // its motor steps; the ray must already point at the new target.
    Load(Range(R"(, "Range": 20)", R"(,
        {"name": "Crate", "position": [5, 1, 5], "components": [{"type": "BoxCollider", "size": [1, 2, 1]}]})"));
    Step(2);
    RaycastHit hit;
    M().FireTarget = {0, 1.4f, 10};
    ASSERT_TRUE(G().AimRaycast(hit));
    EXPECT_EQ(hit.Object(), Obj("/Dummy"));
    M().FireTarget = {5.3f, 1.4f, 5};
    ASSERT_TRUE(G().AimRaycast(hit));
    EXPECT_EQ(hit.Object(), Obj("/Crate"));
    EXPECT_GT(Vec3::Dot(G().TargetDirection(), Vec3{1, 0, 0}), 0.5f);
}

TEST_F(GunTest, AnEnemysGunsTakeTheirDamageFromTheExperience) {
    PrefStore::SetInt("PlayerXP", 75);
    PlayerExperience::sectorExperiencePoints = 0;
    Load(Range(R"(, "Damage": 50)", R"(,
        {"name": "Gunman", "tag": "Enemy", "components": [
            {"type": "CharacterMotor", "Weapons": [{"ref": "Pistol"}, {"ref": "Rifle"}], "Weapon": 2}],
         "children": [{"name": "Pistol", "components": [{"type": "Gun", "Damage": 50}]},
                      {"name": "Rifle", "components": [{"type": "Gun", "Damage": 50}]}]})"));
    EXPECT_FLOAT_EQ(Obj("/Gunman/Pistol")->GetComponent<Gun>()->Damage, 10);  // floor(75 / 8) + 1
    EXPECT_FLOAT_EQ(Obj("/Gunman/Rifle")->GetComponent<Gun>()->Damage, 10);
    EXPECT_FLOAT_EQ(G().Damage, 50);  // not an enemy
    EXPECT_EQ(Obj("/Gunman")->GetComponent<CharacterMotor>()->Gun(),
              Obj("/Gunman/Rifle")->GetComponent<Gun>());
}

TEST_F(GunTest, ADeadCharactersBodyNoLongerStopsShots) {
    Load(Range(R"(, "Damage": 10, "Recoil": 0)", R"(,
        {"name": "Victim", "position": [0, 0, 5], "components": [
            {"type": "CharacterMotor"}, {"type": "CharacterHealth", "Health": 20, "DontChangeInitHealth": true}]})"));
    Step();
    auto* victim = Obj("/Victim")->GetComponent<CharacterMotor>();
    for (int i = 0; i < 30; ++i) FireAt({0, 1, 10});
    EXPECT_FALSE(victim->IsAlive());
    EXPECT_FLOAT_EQ(Obj("/Victim")->GetComponent<CharacterHealth>()->Health, 0);
    // Two shots took the victim down; the rest went on to the dummy behind it.
    auto hits = Trace("hit");
    ASSERT_GE(hits.size(), 3u);
    EXPECT_EQ(hits[0]["target"], "/Victim");
    EXPECT_EQ(hits[1]["target"], "/Victim");
    for (size_t i = 2; i < hits.size(); ++i) EXPECT_EQ(hits[i]["target"], "/Dummy");
}

TEST_F(GunTest, ChangingWeaponsTakesTheEquipTimeAndShowsOnlyTheGunInHand) {
    Load(R"({"objects": [
        {"name": "Shooter", "components": [
            {"type": "CharacterMotor", "Weapons": [{"ref": "Pistol"}, {"ref": "Rifle"}], "Weapon": 1, "EquipTime": 0.3}],
         "children": [{"name": "Pistol", "components": [{"type": "Gun"}]},
                      {"name": "Rifle", "components": [{"type": "Gun"}]}]}]})");
    Step(30);
    auto* pistol = Obj("/Shooter/Pistol")->GetComponent<Gun>();
    auto* rifle = Obj("/Shooter/Rifle")->GetComponent<Gun>();
    EXPECT_EQ(M().Gun(), pistol);
    EXPECT_FALSE(Obj("/Shooter/Rifle")->ActiveSelf());
    M().InputWeapon(2);  // the rifle
    EXPECT_FALSE(M().IsGunReady());
    int notReady = 0;
    for (int i = 0; i < 40; ++i) {
        Step();
        if (!M().IsGunReady()) ++notReady;
    }
    EXPECT_NEAR(notReady, 18, 1);
    EXPECT_EQ(M().Gun(), rifle);
    EXPECT_TRUE(Obj("/Shooter/Rifle")->ActiveSelf());
    EXPECT_FALSE(Obj("/Shooter/Pistol")->ActiveSelf());
}

}  // namespace
}  // namespace hp::test
