// The character registry: the living characters in a stable order, sides, the once-a-second
// rebuild, and where the characters are on screen.
#include <gtest/gtest.h>

#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/CharacterRegistry.h"
#include "platform/Registry.h"
#include "platform/Rendering.h"
#include "platform/Time.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

class StandInScript : public SceneScript {};
HP_REGISTER(StandInScript, "TestStandInScript") {}

class CharacterRegistryTest : public SceneFixture {
protected:
    CharacterMotor* MotorOf(std::string_view path) { return Obj(path)->GetComponent<CharacterMotor>(); }
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        if (auto* list = CharacterRegistry::List())
            for (auto& e : *list) names.push_back(e.Object()->Name());
        return names;
    }
};

TEST_F(CharacterRegistryTest, SameSideBySideNumbersElseByHavingAController) {
    Load(R"({"objects": [{"name": "Holder", "components": [{"type": "TestStandInScript"}]}]})");
    auto* script = Obj("/Holder")->GetComponent<StandInScript>();
    auto entry = [&](bool controller, std::optional<int> side) {
        CharacterEntry e;
        e.object = Obj("/Holder");
        if (controller) e.controller = script;
        e.side = side;
        return e;
    };
    struct Case {
        bool aController;
        std::optional<int> aSide;
        bool bController;
        std::optional<int> bSide;
        bool same;
    };
    const Case cases[] = {
        {true, {}, true, {}, true},    // fighters are friends
        {false, {}, false, {}, true},  // so are characters without a controller
        {true, {}, false, {}, false},  // and the two kinds are enemies
        {true, 1, true, 2, false},     // numbers decide when both have one
        {true, 1, false, 1, true},     //   whatever the controllers
        {true, 0, true, {}, true},     // one number alone does not count
        {false, 3, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.aController << " " << c.aSide.value_or(-1) << " / "
                                          << c.bController << " " << c.bSide.value_or(-1));
        CharacterEntry a = entry(c.aController, c.aSide), b = entry(c.bController, c.bSide);
        EXPECT_EQ(CharacterRegistry::IsSameSide(a, b), c.same);
        EXPECT_EQ(CharacterRegistry::IsSameSide(b, a), c.same);
    }
}

TEST_F(CharacterRegistryTest, RebuildsAtMostOnceASecondOfRealTimeKeepingTheLiving) {
    Load(R"({"objects": [
        {"name": "A", "components": [{"type": "CharacterMotor"}, {"type": "CharacterHealth", "DontChangeInitHealth": true}]},
        {"name": "B", "components": [{"type": "CharacterMotor", "Side": 1}, {"type": "CharacterHealth", "DontChangeInitHealth": true}]},
        {"name": "C", "components": [{"type": "CharacterMotor"}]}
    ]})");
    EXPECT_EQ(CharacterRegistry::List(), nullptr);  // nobody asked yet
    Step();
    CharacterRegistry::RefreshIfDue();
    ASSERT_NE(CharacterRegistry::List(), nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(CharacterRegistry::Find(Obj("/B"))->side, 1);
    EXPECT_FALSE(CharacterRegistry::Find(Obj("/A"))->side.has_value());

    // A death shows only once a second has passed since the last rebuild.
    Obj("/A")->GetComponent<CharacterHealth>()->Deal(1000);
    Step();
    CharacterRegistry::RefreshIfDue();
    StepSeconds(0.9);
    CharacterRegistry::RefreshIfDue();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "B", "C"}));
    StepSeconds(0.1);
    CharacterRegistry::RefreshIfDue();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"B", "C"}));

    // Real time, not game time: a paused game still rebuilds.
    Time::SetTimeScale(1e-6f);
    Obj("/B")->GetComponent<CharacterHealth>()->Deal(1000);
    StepSeconds(1.0);
    CharacterRegistry::RefreshIfDue();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"C"}));
    Time::SetTimeScale(1);

    // A fighter registers its motor a second time: still one entry, until both listings go.
    CharacterMotor* c = MotorOf("/C");
    CharacterRegistry::Register(c);
    CharacterRegistry::Refresh();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"C"}));
    CharacterRegistry::Unregister(c);
    CharacterRegistry::Refresh();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"C"}));
    Obj("/C")->SetActive(false);
    CharacterRegistry::Refresh();
    EXPECT_EQ(Listed(), std::vector<std::string>{});

    // An object the list does not hold still gets an entry of its own.
    CharacterEntry b = CharacterRegistry::Get(Obj("/B"));
    EXPECT_EQ(CharacterRegistry::Find(Obj("/B")), nullptr);
    EXPECT_EQ(b.Object(), Obj("/B"));
    EXPECT_EQ(b.side, 1);
    EXPECT_FALSE(b.HasController());
    EXPECT_EQ(CharacterRegistry::Get(nullptr).Object(), nullptr);
}

TEST_F(CharacterRegistryTest, ViewportPointAndOnScreenTestWithAMargin) {
    Load(R"({"objects": [
        {"name": "A", "components": [{"type": "CharacterMotor"}]},
        {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]}
    ]})");
    Step();
    CharacterRegistry::RefreshIfDue();
    const CharacterEntry& a = CharacterRegistry::List()->at(0);
    Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    // The margin is a share of the screen height on all four edges.
    float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    float dx = 0.005f * h / w;
    struct Case {
        Vec3 viewport;
        bool inWithPlus, inWithMinus;  // margin 0.01 and −0.01
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 10}, true, true},      {{0.5f, 1.005f, 10}, true, false},
        {{0.5f, 0.995f, 10}, true, false},   {{0.5f, 0.985f, 10}, true, true},
        {{0.5f, -0.015f, 10}, false, false}, {{1 + dx, 0.5f, 10}, true, false},
        {{-3 * dx, 0.5f, 10}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewport.x << ", " << c.viewport.y);
        Obj("/A")->SetPosition(cam->ViewportToWorldPoint(c.viewport));
        Vec3 v = a.ViewportPoint();
        EXPECT_NEAR(v.x, c.viewport.x, 1e-4f);
        EXPECT_NEAR(v.y, c.viewport.y, 1e-4f);
        EXPECT_NEAR(v.z, 10, 1e-3f);
        EXPECT_EQ(a.IsInSight(0.01f), c.inWithPlus);
        EXPECT_EQ(a.IsInSight(-0.01f), c.inWithMinus);
    }
    // Behind the camera never counts; without a main camera nothing does.
    Obj("/A")->SetPosition({0, 0, -10});
    EXPECT_FALSE(a.IsInSight(0.5f));
    Obj("/A")->SetPosition({0, 0, 10});
    Obj("/Cam")->SetActive(false);
    EXPECT_EQ(a.ViewportPoint(), Vec3{});
    EXPECT_FALSE(a.IsInSight(0.5f));
}

}  // namespace
}  // namespace hp::test
