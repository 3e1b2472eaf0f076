// Switching objects on and off from inside the hooks of another switch: every hook runs once, in
// order, and each object ends with the activity it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

std::vector<std::string> g_hooks;

// On enable it switches `other` on, on disable it switches `other` off: a chain of nested changes.
class Chain : public SceneScript {
public:
    Ref<SceneObject> other;
    void OnEnable() override {
        g_hooks.push_back("on " + Object()->Name());
        if (other) other->SetActive(true);
    }
    void OnDisable() override {
        g_hooks.push_back("off " + Object()->Name());
        if (other) other->SetActive(false);
    }
};
HP_REGISTER(Chain, "TestChain") { t.Field("other", &Chain::other); }

class ActivationTest : public SceneFixture {};

TEST_F(ActivationTest, NestedSwitchesFromHooksRunEveryHookOnceInOrder) {
    Load(R"({"objects": [
        {"name": "A", "active": false, "components": [{"type": "TestChain", "other": {"ref": "/B"}}],
         "children": [{"name": "A1", "components": [{"type": "TestChain", "other": {"ref": "/C"}}]}]},
        {"name": "B", "active": false, "components": [{"type": "TestChain"}]},
        {"name": "C", "active": false, "components": [{"type": "TestChain"}]}]})");
    Step(1);
    g_hooks.clear();
    Obj("/A")->SetActive(true);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"on A", "on B", "on A1", "on C"}));
    for (const char* n : {"/A", "/A/A1", "/B", "/C"}) EXPECT_TRUE(Obj(n)->ActiveInHierarchy()) << n;
    g_hooks.clear();
    Obj("/A")->SetActive(false);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"off A", "off B", "off A1", "off C"}));
    for (const char* n : {"/A/A1", "/B", "/C"}) EXPECT_FALSE(Obj(n)->ActiveInHierarchy()) << n;
    // And again, with the lists warm.
    g_hooks.clear();
    Obj("/A")->SetActive(true);
    EXPECT_EQ(g_hooks.size(), 4u);
}

}  // namespace
}  // namespace hp::test
