// Finding components by kind: the scene's index by type must answer exactly as a walk over every
// object and component would, in the same order, whatever was created, copied, switched off,
// destroyed or kept across a scene load before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Scene.h"
#include "platform/SceneScript.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Base is never added by itself, only searched for: a search for it must gather KindA and KindB
// together and leave out Other and Scripted.
struct Base : Component {};
struct KindA : Base {};
struct KindB : Base {};
struct Other : Component {};
struct Scripted : SceneScript {};

// What the search must give: every live component of the kind, objects in creation order.
template <class T>
std::vector<T*> Walk(Runtime& rt) {
    std::vector<T*> out;
    rt.ForEachObject([&](SceneObject& o) {
        // An object under a switched-off parent is left out too, even when its own switch is on.
        if (!o.ActiveInHierarchy()) return;
        // One object can give several matches, in the order of its component list; those already
        // marked destroyed are skipped.
        for (auto& c : o.Components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    });
    return out;
}

template <class T>
T* WalkFirst(Runtime& rt) {
    auto all = Walk<T>(rt);
    return all.empty() ? nullptr : all.front();
}

class ComponentIndexTest : public SceneFixture {
protected:
    // Unlike Walk, this applies no active test, so a switched-off object it lists can be picked
    // again and switched back on. The raw pointers hold only until something is destroyed.
    std::vector<SceneObject*> Objects() {
        std::vector<SceneObject*> out;
        Rt().ForEachObject([&](SceneObject& o) { out.push_back(&o); });
        return out;
    }

    // Comparing vectors of pointers checks order as well as membership, for a shared base, the
    // root type, a leaf kind and the script type.
    void ExpectSameAsWalk(const std::string& after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(Scene::FindAll<Base>(), Walk<Base>(Rt()));
        EXPECT_EQ(Scene::FindAll<Component>(), Walk<Component>(Rt()));
        EXPECT_EQ(Scene::FindAll<KindB>(), Walk<KindB>(Rt()));
        EXPECT_EQ(Scene::FindAll<SceneScript>(), Walk<SceneScript>(Rt()));
        EXPECT_EQ(Scene::FindFirst<Base>(), WalkFirst<Base>(Rt()));
        EXPECT_EQ(Scene::FindFirst<KindA>(), WalkFirst<KindA>(Rt()));
        EXPECT_EQ(Scene::FindFirst<Other>(), WalkFirst<Other>(Rt()));
        // GetComponent is checked without Walk's active test, so a switched-off object must still
        // answer with its first live Base, or null if it has none.
        for (SceneObject* o : Objects()) {
            Base* first = nullptr;
            for (auto& c : o->Components())
                if (auto* b = dynamic_cast<Base*>(c.get()); b && !c->IsDestroyed() && !first) first = b;
            EXPECT_EQ(o->GetComponent<Base>(), first) << o->Path();
        }
    }

    // Kinds run from 0 to 3, matching pick(4); 3 falls to the default.
    static void AddKind(SceneObject& o, int kind) {
        switch (kind) {
            case 0:
                o.AddComponent<KindA>();
                break;
            case 1:
                o.AddComponent<KindB>();
                break;
            case 2:
                o.AddComponent<Other>();
                break;
            default:
                o.AddComponent<Scripted>();
        }
    }
};

TEST_F(ComponentIndexTest, FindsInSceneOrderThroughRandomChanges) {
    Load(R"({"objects": [{"name": "Loaded", "children": [{"name": "Child"}]}]})");
    // The fixed seed gives the same draws on every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(12345);
    // Gives 0 to n - 1. n must be above zero, hence the empty checks before picking from a list.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 600; ++step) {
        // Listed afresh each step, since the step before may have destroyed objects or loaded
        // another scene.
        std::vector<SceneObject*> objs = Objects();
        SceneObject* any =
            objs.empty() ? nullptr : objs[static_cast<size_t>(pick(static_cast<int>(objs.size())))];
        std::string what;
        switch (pick(10)) {
            case 0:
            case 1: {  // a new object, at the root or under another, with a few components
                SceneObject* o = Scene::CreateObject("o" + std::to_string(step), pick(2) ? any : nullptr);
                // Zero to three components; each draws its own kind, so an object may carry the
                // same kind twice.
                for (int k = pick(4); k > 0; --k) AddKind(*o, pick(4));
                what = "create";
                break;
            }
            case 2:
            case 3:  // a component added later to an older object goes in that object's place
                if (any) AddKind(*any, pick(4));
                what = "add";
                break;
            case 4:
                if (any) any->SetActive(!any->ActiveSelf());
                what = "toggle";
                break;
            case 5:
                if (any && !any->Components().empty()) {
                    auto& comps = any->Components();
                    // No frame is stepped in this branch, so the comparison below runs straight
                    // after either way of destroying.
                    Component* c = comps[static_cast<size_t>(pick(static_cast<int>(comps.size())))].get();
                    if (pick(2))
                        Scene::Destroy(c);
                    else
                        Scene::DestroyImmediate(c);
                }
                what = "destroy component";
                break;
            case 6:
                if (any) Scene::Destroy(any);
                what = "destroy object";
                break;
            case 7:
                if (any) Scene::Instantiate(*any);
                what = "copy";
                break;
            case 8:
                // The second draw makes loads rare, about one step in eighty, so the scene has
                // time to grow between them.
                if (any && pick(8) == 0) {
                    // The object must be marked before the load, which would otherwise take it
                    // away with the old scene.
                    Scene::DontDestroyOnLoad(any);
                    Rt().LoadSceneFromText("next", R"({"objects": [{"name": "Fresh"}]})");
                    what = "load";
                } else {
                    what = "none";
                }
                break;
            default:
                Step(1);
                what = "frame";
        }
        ExpectSameAsWalk("step " + std::to_string(step) + ": " + what);
        // EXPECT failures don't stop the test, so it ends here at the first bad step rather than
        // repeating the mismatch for the rest.
        if (HasFailure()) return;
    }
}

TEST_F(ComponentIndexTest, FindAllFillsTheCallersBufferAndFirstWhereAsksPerType) {
    Load(R"({"objects": []})");
    SceneObject* a = Scene::CreateObject("A");
    SceneObject* b = Scene::CreateObject("B");
    // B gets its component before A has any, so the order of adding differs from the order of
    // objects: a1 and b2 on A must still come before b1.
    auto* b1 = b->AddComponent<KindB>();
    auto* a1 = a->AddComponent<KindA>();
    auto* b2 = a->AddComponent<KindB>();
    // Four entries for three matches: a leftover null would show that the buffer wasn't cleared.
    std::vector<Base*> found = {nullptr, nullptr, nullptr, nullptr};
    Scene::FindAll(found);
    EXPECT_EQ(found, (std::vector<Base*>{a1, b2, b1})) << "cleared first, then in object order";
    int asked = 0;
    // The lambda captures nothing and reaches the counter through the context pointer; a const Ctx
    // still lets the int it points to change.
    struct Ctx {
        int* asked;
    } ctx{&asked};
    Component* other = Scene::FindFirstWhere(
        [](const Component& c, const void* p) {
            ++*static_cast<const Ctx*>(p)->asked;
            return dynamic_cast<const KindB*>(&c) != nullptr;
        },
        &ctx);
    // b1 was added earlier, but A was created before B, so A's KindB is the first.
    EXPECT_EQ(other, b2);
    EXPECT_LE(asked, 2) << "one question per type, not per component";
}

}  // namespace
}  // namespace hp::test
