// Scene files: every kind of bad content is one message naming the file, the JSON path and
// what was expected; good files build with references, prefabs and copies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/scene/ContentCache.h"
#include "host/scene/SceneLoader.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneScript.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Covers the kinds of field the bad-content table needs: whole number, vector, reference to an
// object, reference to a component and a list of references. The defaults are neither zero nor
// empty, so an unset field can be recognised.
class Holder : public SceneScript {
public:
    int count = 7;
    float speed = 1.5f;
    std::string title = "none";
    Vec3 offset{};
    Ref<SceneObject> target;
    Ref<Holder> other;
    std::vector<Ref<SceneObject>> items;
};

class SceneFileTest : public SceneFixture {};

// Runs a table of broken scenes through one load each. They range from wrong values deep in a
// component to text that is not JSON at all, for which the path is just "/".
TEST_F(SceneFileTest, BadContentGivesOneLineWithFilePathAndExpectation) {
    // `mustContain` is looked for anywhere in the message, so a case may give only its beginning
    // or leave out the file name.
    struct Case {
        const char* json;
        const char* mustContain;
    };
    // The number cases sit on different edges: "three" is no number, 2.5 is not whole, and
    // 3000000000 is whole but above 2147483647, so its message has to name the range.
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})",
         "bad.json: /objects/0/components/0/type: unknown component type \"NoSuchThing\""},
        {R"({"objects": [{"components": [{"type": "TestHolder", "nope": 1}]}]})",
         "bad.json: /objects/0/components/0/nope: unknown field of TestHolder"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "count": "three"}]}]})",
         "bad.json: /objects/0/components/0/count: expected a whole number"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "count": 2.5}]}]})",
         "/objects/0/components/0/count: expected a whole number"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "count": 3000000000}]}]})",
         "/objects/0/components/0/count: expected a whole number from -2147483648 to 2147483647"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "offset": [1, 2]}]}]})",
         "/objects/0/components/0/offset: expected a list of 3 numbers"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "target": {"ref": "/Missing"}}]}]})",
         "/objects/0/components/0/target: dangling reference \"/Missing\""},
        {R"({"objects": [{"name": "A"}, {"components": [{"type": "TestHolder", "other": {"ref": "/A"}}]}]})",
         "/objects/1/components/0/other: expected a reference to an object that has the component"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "items": [{"ref": "/x"}]}]}]})",
         "/objects/0/components/0/items: dangling reference"},
        {R"({"objects": [{"name": "A", "position": [0, "up", 0]}]})",
         "/objects/0/position: expected a list of 3 numbers"},
        {R"({"objects": [{"name": "A", "colour": 1}]})", "/objects/0/colour: unknown key"},
        {R"({"objects": [{"prefab": "no_such_prefab"}]})",
         "/objects/0/prefab: unknown prefab \"no_such_prefab\""},
        {R"({"objects": [{"name": "A", "layer": "Nowhere"}]})", "/objects/0/layer: expected a layer name"},
        {R"({"objects": [ {"name": "A"} )", "bad.json: /: malformed JSON"},
        {R"([1, 2])", "bad.json: /: expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            // The last argument is the file name to show in messages; the text itself comes from
            // the table and no such file is read.
            Rt().LoadSceneFromText("bad", c.json, "bad.json");
            // ADD_FAILURE does not return, so the remaining cases still run after one that wrongly
            // loads.
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.mustContain), std::string::npos) << msg;
            EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line";
        }
    }
}

// The new scene has to be found bad before the old one is taken down; otherwise a typing error in
// a file would leave nothing running.
TEST_F(SceneFileTest, BadSceneLeavesTheRunningSceneAlone) {
    Load(R"({"objects": [{"name": "Keep"}]})");
    // A prefab is named by a string, so the number 3 is refused.
    EXPECT_THROW(Rt().LoadSceneFromText("bad", R"({"objects": [{"prefab": 3}]})", "bad.json"), SceneError);
    EXPECT_NE(Obj("/Keep"), nullptr);
    EXPECT_EQ(Scene::ActiveSceneName(), "test");
}

TEST_F(SceneFileTest, FieldsDefaultsAndReferencesBuild) {
    // Shows the forms a reference can take: ".." for the parent, "." for the object itself,
    // "/Other" from the top, and null for none. Other comes after Child in the text, so references
    // can be resolved only once the objects they may name exist.
    Load(R"({"objects": [
        {"name": "Root", "position": [1, 2, 3], "rotation": [0, 90, 0], "children": [
            {"name": "Child", "position": [0, 0, 1],
             "components": [{"type": "TestHolder", "title": "kid", "target": {"ref": ".."},
                             "other": {"ref": "/Other"}, "items": [{"ref": "/Other"}, {"ref": "."}, null]}]}]},
        {"name": "Other", "tag": "Enemy", "layer": "Ignore Raycast", "components": [{"type": "TestHolder", "enabled": false}]}]})");
    auto* kid = Obj("/Root/Child")->GetComponent<Holder>();
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->count, 7) << "unset fields keep their construction defaults";
    EXPECT_EQ(kid->title, "kid");
    EXPECT_EQ(kid->target.Get(), Obj("/Root"));
    // The JSON names an object, but the field is a Ref<Holder>, so it ends up at that object's
    // component.
    EXPECT_EQ(kid->other.Get(), Obj("/Other")->GetComponent<Holder>());
    ASSERT_EQ(kid->items.size(), 3u);
    EXPECT_EQ(kid->items[1].Get(), Obj("/Root/Child"));
    // A null in a list keeps its place as an empty reference and is not dropped; that is why the
    // size above is 3.
    EXPECT_FALSE(kid->items[2]);
    // A disabled component is still found by GetComponent; only its flag differs.
    EXPECT_FALSE(Obj("/Other")->GetComponent<Holder>()->Enabled());
    EXPECT_EQ(Obj("/Other")->Layer(), 2);
    // World position of the child: parent at (1,2,3) turned 90° about y, child 1 forward.
    Vec3 p = Obj("/Root/Child")->Position();
    // The turn takes the child's (0, 0, 1) to (1, 0, 0), and adding the parent's (1, 2, 3) gives
    // (2, 2, 3). The tolerance is there because the turn is worked out in floats.
    EXPECT_NEAR(p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 3.0f, 1e-5f);
}

// The template holds one reference that stays inside it and one that leaves it, and a copy must
// treat them differently.
TEST_F(SceneFileTest, CopiesRebindReferencesInsideTheCopy) {
    Load(R"({"objects": [
        {"name": "Template", "active": false, "children": [
            {"name": "Part", "components": [{"type": "TestHolder", "target": {"ref": ".."}, "other": {"ref": "/Fixed"}}]}]},
        {"name": "Fixed", "components": [{"type": "TestHolder"}]}]})");
    SceneObject* copy = Scene::Instantiate(*Obj("/Template"), Vec3{5, 0, 0}, Quat::Identity());
    ASSERT_NE(copy, nullptr);
    // The copy takes over the template's inactive state, so a caller has to switch it on.
    EXPECT_FALSE(copy->ActiveSelf());
    copy->SetActive(true);
    auto* h = copy->Find("Part")->GetComponent<Holder>();
    EXPECT_EQ(h->target.Get(), copy) << "a reference inside the template points into the copy";
    // Fixed is not part of what was copied, so this reference still points to the original.
    EXPECT_EQ(h->other.Get(), Obj("/Fixed")->GetComponent<Holder>());
    // Part has no position of its own and so stands where the copy was put, at x = 5.
    EXPECT_NEAR(copy->Find("Part")->Position().x, 5.0f, 1e-6f);
}

}  // namespace
}  // namespace hp::test

namespace hp::test {
namespace {

// Prefabs live in <content>/prefabs; this suite makes its own content folder.
class PrefabTest : public SceneFixture {
protected:
    // The process id keeps test programs running side by side out of one another's folders. The
    // constructor runs before SetUp and the test body, so the content folder is set before a test
    // loads anything from it.
    PrefabTest() {
        _dir = std::filesystem::temp_directory_path() / ("hp_prefabs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir / "prefabs");
        std::filesystem::create_directories(_dir / "scenes");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before anything reads it.
        std::ofstream(_dir / "prefabs" / "Crate.json") << R"({"name": "Crate", "tag": "Prop", "children": [
            {"name": "Lid", "position": [0, 1, 0], "components": [{"type": "TestHolder", "count": 1, "target": {"ref": ".."}}]}],
            "components": [{"type": "TestHolder", "title": "crate"}]})";
        _options.contentDir = _dir.string();
    }
    // Tests in one process share the folder name, so it has to go after each, or one test's
    // prefabs and edits would be there for the next.
    ~PrefabTest() override { std::filesystem::remove_all(_dir); }
    std::filesystem::path _dir;
};

// An override is merged into what the prefab has: a component is matched by its type and a child
// by its name. Crate1 therefore still has one TestHolder and one Lid, with fields from both sides.
TEST_F(PrefabTest, PrefabsAreIncludedWithOverrides) {
    Load(R"({"objects": [
        {"prefab": "Crate", "name": "Crate1", "position": [3, 0, 0],
         "components": [{"type": "TestHolder", "count": 5}],
         "children": [{"name": "Lid", "components": [{"type": "TestHolder", "title": "lid"}]}]},
        {"prefab": "Crate"}]})");
    auto* c1 = Obj("/Crate1")->GetComponent<Holder>();
    EXPECT_EQ(c1->count, 5);
    EXPECT_EQ(c1->title, "crate") << "fields the override does not set come from the prefab";
    auto* lid = Obj("/Crate1/Lid")->GetComponent<Holder>();
    EXPECT_EQ(lid->title, "lid");
    EXPECT_EQ(lid->count, 1);
    // The prefab's ".." is resolved where the prefab was included, so it means Crate1 and not the
    // other crate.
    EXPECT_EQ(lid->target.Get(), Obj("/Crate1"));
    EXPECT_NEAR(Obj("/Crate1/Lid")->Position().x, 3.0f, 1e-6f);
    // The second object gives no name and takes "Crate" from the prefab. Neither sets a count, so
    // 7 is the field's default; a 5 here would mean that Crate1's override had leaked into the
    // shared prefab.
    EXPECT_EQ(Obj("/Crate")->GetComponent<Holder>()->count, 7)
        << "the shared prefab is not changed by overrides";
    EXPECT_EQ(Obj("/Crate")->Tag(), "Prop");

    SceneObject* made = Scene::InstantiatePrefab("Crate", Vec3{0, 5, 0}, Quat::Identity());
    ASSERT_NE(made, nullptr);
    // The lid is 1 above its crate, and the crate was placed at y = 5.
    EXPECT_NEAR(made->Find("Lid")->Position().y, 6.0f, 1e-6f);
    // While the game runs, an unknown prefab gives null and a log line, where the same mistake in
    // a scene file throws.
    EXPECT_EQ(Scene::InstantiatePrefab("Nope", Vec3{}, Quat::Identity()), nullptr);
    EXPECT_NE(Logs().back().find("unknown prefab \"Nope\""), std::string::npos);
}

// Without a check for this, reading Loop would include Loop again without end.
TEST_F(PrefabTest, APrefabThatIncludesItselfIsBadContent) {
    std::ofstream(_dir / "prefabs" / "Loop.json") << R"({"name": "Loop", "children": [{"prefab": "Loop"}]})";
    try {
        Rt().LoadSceneFromText("bad", R"({"objects": [{"prefab": "Loop"}]})", "bad.json");
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        // The message names the prefab's file and the path inside it, not bad.json, since that is
        // where the mistake has to be mended.
        EXPECT_NE(
            std::string(e.what()).find("Loop.json: /children/0/prefab: prefab \"Loop\" includes itself"),
            std::string::npos)
            << e.what();
    }
    // Nothing half-read is kept: the same prefab fails the same way again.
    EXPECT_EQ(Scene::InstantiatePrefab("Loop", Vec3{}, Quat::Identity()), nullptr);
    EXPECT_NE(Logs().back().find("includes itself"), std::string::npos);
}

// A later engine of the process finds scene files it read before, but only while their bytes and
// those of every prefab they include are the same (edits of the same size and within the same
// file time included).
TEST_F(PrefabTest, AnEngineMadeAgainReadsOnlyChangedFiles) {
    auto write = [&](const char* file, const std::string& text) { std::ofstream(_dir / file) << text; };
    write("scenes/Yard.json", R"({"objects": [{"prefab": "Crate", "name": "C"}]})");
    // The shared pointer keeps the blueprint alive after its engine is gone. Its address therefore
    // cannot be given to a later blueprint, and comparing pointers is a true test of sameness.
    struct Seen {
        std::shared_ptr<const ObjectBlueprint> blueprint;
        std::string name, title;
    };
    // The engine is destroyed when the lambda returns, so what it hands back must not point to the
    // scene's objects.
    auto load = [&] {
        Engine engine(_options);
        engine.Rt().LoadSceneNow("Yard");
        const SceneObject* o = engine.Rt().Roots().at(0);
        return Seen{o->Blueprint(), o->Name(), o->GetComponent<Holder>()->title};
    };
    const Seen first = load();
    EXPECT_EQ(first.title, "crate");
    EXPECT_EQ(load().blueprint, first.blueprint) << "unchanged files are not read again";

    // The included prefab changes, the scene does not.
    std::string crate;
    ASSERT_TRUE(ContentCache::ReadFile((_dir / "prefabs/Crate.json").string(), crate));
    crate.replace(crate.find("\"crate\""), 7, "\"chest\"");
    write("prefabs/Crate.json", crate);
    const Seen second = load();
    // Yard.json has not changed, so the new blueprint shows that a scene also depends on the files
    // it includes.
    EXPECT_NE(second.blueprint, first.blueprint);
    EXPECT_EQ(second.title, "chest");

    write("scenes/Yard.json", R"({"objects": [{"prefab": "Crate", "name": "D"}]})");
    // This time the scene alone changed, and the new name shows that its text was read again.
    EXPECT_EQ(load().name, "D");

    // A file that is now bad is refused as on a first read.
    write("prefabs/Crate.json", R"({"name": "Crate", "components": [{"type": "TestHolder", "count": "x"}]})");
    // The good blueprint from before is still held by `second`, but it must not be handed out for
    // a prefab that no longer reads.
    try {
        load();
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("/components/0/count: expected a whole number"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace hp::test

using hp::test::Holder;
// The type name and the field strings are what the JSON above uses and what error messages print,
// as in "unknown field of TestHolder".
HP_REGISTER(Holder, "TestHolder") {
    t.Field("count", &Holder::count)
        .Field("speed", &Holder::speed)
        .Field("title", &Holder::title)
        .Field("offset", &Holder::offset)
        .Field("target", &Holder::target)
        .Field("other", &Holder::other)
        .Field("items", &Holder::items);
}
