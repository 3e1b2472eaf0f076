// Scenes read in an earlier run come back from the cache folder exactly as a fresh read makes
// them, only while every file they were read from is unchanged; a damaged cache file is a miss
// with one log line and is written again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "host/Engine.h"
#include "host/device/CacheFile.h"
#include "host/scene/ContentCache.h"
#include "host/scene/Runtime.h"
#include "host/scene/SceneCache.h"
#include "host/scene/SceneLoader.h"
#include "host/trace/Trace.h"
#include "platform/Audio.h"
#include "platform/Rendering.h"
#include "platform/SceneScript.h"
#include "unit/TempDir.h"

namespace hp::test {
namespace {

// Carries one field for several kinds of value a cache file must bring back: number, text, object
// reference, list, material and sound. The tests' JSON names it TestCachedHolder, the name
// registered at the end. The defaults 7 and "none" differ from zero and empty, so a field left
// unset can be told from one that was cleared.
class CachedHolder : public SceneScript {
public:
    int count = 7;
    std::string title = "none";
    Ref<SceneObject> target;
    std::vector<float> values;
    MaterialRef paint;
    AudioClip clip;
};

// Walks two values side by side, going down through list items and named members. `at` grows by an
// index or a key at each step, so a failure deep inside prints its whole path: "/a/values" becomes
// "/a/values/2" for the third item.
void ExpectSameValue(const FieldValue& a, const FieldValue& b, const std::string& at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.boolean, b.boolean);
    // Compared as bits: == would let 0.0 pass for -0.0 and would refuse a NaN that came back
    // exactly.
    EXPECT_EQ(std::memcmp(&a.number, &b.number, sizeof a.number), 0);
    EXPECT_EQ(a.integral, b.integral);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.componentType, b.componentType);
    EXPECT_EQ(a.target, b.target);
    // ASSERT leaves this function on a mismatch, which keeps the loop below from indexing past the
    // end of the shorter list. The caller goes on with its next value.
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i)
        ExpectSameValue(a.items[i], b.items[i], at + "/" + std::to_string(i));
    ASSERT_EQ(a.members.size(), b.members.size());
    for (size_t i = 0; i < a.members.size(); ++i) {
        EXPECT_EQ(a.members[i].key, b.members[i].key);
        ExpectSameValue(a.members[i].value, b.members[i].value, at + "/" + a.members[i].key);
    }
}

// Every setting, component, value and child, bit for bit.
void ExpectSameBlueprint(const ObjectBlueprint& a, const ObjectBlueprint& b) {
    // Traces nest with the recursion, so a difference in a grandchild is reported under its parent
    // and its root.
    SCOPED_TRACE(a.file + ": " + a.jsonPath);
    EXPECT_EQ(a.file, b.file);
    EXPECT_EQ(a.jsonPath, b.jsonPath);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.tag, b.tag);
    EXPECT_EQ(a.layer, b.layer);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.survivesLoad, b.survivesLoad);
    EXPECT_EQ(a.fromPrefab, b.fromPrefab);
    // Bits again rather than ==, since a position that is merely close or equal in value is not
    // what a fresh read makes.
    EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof a.position), 0);
    EXPECT_EQ(std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation), 0);
    EXPECT_EQ(std::memcmp(&a.scale, &b.scale, sizeof a.scale), 0);
    ASSERT_EQ(a.components.size(), b.components.size());
    for (size_t i = 0; i < a.components.size(); ++i) {
        const ComponentBlueprint& ca = a.components[i];
        const ComponentBlueprint& cb = b.components[i];
        EXPECT_EQ(ca.type, cb.type);
        EXPECT_EQ(ca.enabled, cb.enabled);
        EXPECT_EQ(ca.jsonPath, cb.jsonPath);
        // Values are compared by index, so the order in which a component's fields were read has
        // to survive as well.
        ASSERT_EQ(ca.values.size(), cb.values.size());
        for (size_t v = 0; v < ca.values.size(); ++v) {
            EXPECT_EQ(ca.values[v].field, cb.values[v].field);
            EXPECT_EQ(ca.values[v].jsonPath, cb.values[v].jsonPath);
            ExpectSameValue(ca.values[v].value, cb.values[v].value, ca.values[v].jsonPath);
        }
    }
    ASSERT_EQ(a.children.size(), b.children.size());
    // Children are held by pointer, so the objects pointed to are compared; the addresses differ
    // between the two trees.
    for (size_t i = 0; i < a.children.size(); ++i) ExpectSameBlueprint(*a.children[i], *b.children[i]);
}

// Takes the scenes of the shipped content through memory alone: parse, serialise, deserialise,
// compare, then damage the bytes. No cache folder is set here, so what is tested is the format and
// not the finding or writing of files.
TEST(SceneCacheFile, EveryShippedSceneComesBackAsItWasRead) {
    ASSERT_NE(ProgramBuildId(), 0u) << "the test program has no build id, so nothing would be cached";
    EngineOptions opts;
    opts.contentDir = HP_CONTENT_DIR;
    Engine engine(opts);
    int scenes = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(HP_CONTENT_DIR) + "/scenes")) {
        // Emptied for each scene, so that ParseScene reads from disk and takes nothing over from
        // the scene before.
        ContentCache::Shared().Clear();
        SceneLoader loader(engine.Rt());
        const std::string name = e.path().stem().string();
        auto read = loader.ParseScene(name);
        // Apart from the scene's own entry these stamps are made up. They have only to come back
        // as they went in, so no such prefab, layer or material needs to exist.
        ContentStamps stamps;
        stamps.AddFile(read->file, TempDir::Read(e.path()));
        stamps.AddFile("prefabs/X.json", "x");
        stamps.layers.emplace_back("Shootable", 9);
        // The last number is odd and far above 2^53, so a format that passed it through a double
        // would bring back a different one.
        stamps.assets.push_back({"materials/M.json", 12, 1234567890123456789});
        // Alternates from scene to scene, so both values of the flag make the trip once there are
        // two scenes.
        const bool quiet = scenes % 2 == 0;
        const auto bytes = SceneCache::Serialise(*read, stamps, quiet);
        ContentStamps back;
        // Starts as the opposite of what was written: if Deserialise left it untouched, the
        // comparison below would fail.
        bool quietBack = !quiet;
        auto again = SceneCache::Deserialise(bytes, back, quietBack);
        ASSERT_NE(again, nullptr) << name;
        EXPECT_EQ(quietBack, quiet);
        EXPECT_EQ(back.assets, stamps.assets);
        EXPECT_EQ(again->name, read->name);
        EXPECT_EQ(again->file, read->file);
        // Has to hold before the loop, which indexes both lists by the length of the first.
        ASSERT_EQ(again->roots.size(), read->roots.size());
        for (size_t i = 0; i < read->roots.size(); ++i)
            ExpectSameBlueprint(*read->roots[i], *again->roots[i]);
        ASSERT_EQ(back.files.size(), 2u);
        EXPECT_EQ(back.files[0].path, stamps.files[0].path);
        EXPECT_EQ(back.files[0].hash, stamps.files[0].hash);
        // The second file was stamped with the text "x", which is one byte.
        EXPECT_EQ(back.files[1].size, 1u);
        EXPECT_EQ(back.layers, stamps.layers);
        // Cut anywhere, or any of a spread of bytes changed: never a scene.
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
            ContentStamps s;
            bool q = false;
            EXPECT_EQ(SceneCache::Deserialise({bytes.begin(), bytes.begin() + static_cast<long>(cut)}, s, q),
                      nullptr);
            auto flipped = bytes;
            // XOR with a value other than zero is sure to change the byte, whatever it held.
            flipped[cut] ^= 0x21;
            EXPECT_EQ(SceneCache::Deserialise(flipped, s, q), nullptr) << "byte " << cut;
        }
        ++scenes;
    }
    // Without this, a content folder with no scenes in it would pass with nothing compared.
    EXPECT_GE(scenes, 5);
}

// What the cache found since `before`.
SceneCache::Counts Since(const SceneCache::Counts& before) {
    // The counters run on for the whole process and earlier tests have added to them, so a test
    // can judge only the difference. Callers take `before` as a copy. The braces fill Counts by
    // position, so their order has to follow the order of its members.
    const SceneCache::Counts& now = SceneCache::Stats();
    return {now.hits - before.hits, now.checked - before.checked, now.misses - before.misses,
            now.damaged - before.damaged, now.writes - before.writes};
}

// A content folder of its own, a cache folder, and an engine for each "run" (the process-wide
// cache of what was read is emptied between them, as a new process starts without it).
class SceneCacheTest : public ::testing::Test {
protected:
    // Yard includes Crate twice: C as it is but for name and position, D with a title set on its
    // Lid. That gives later tests both a plain and an overridden use of one prefab. 0.1 and 2.5e-7
    // have no exact binary form, so a cache that rounded numbers would show.
    SceneCacheTest() {
        std::filesystem::create_directories(_content / "scenes");
        std::filesystem::create_directories(_content / "prefabs");
        Write("prefabs/Crate.json", R"({"name": "Crate", "layer": "Ignore Raycast", "children": [
            {"name": "Lid", "components": [{"type": "TestCachedHolder", "count": 1, "target": {"ref": ".."}}]}],
            "components": [{"type": "TestCachedHolder", "title": "crate", "values": [0.1, 2.5e-7, -3]}]})");
        Write("scenes/Yard.json", R"({"objects": [{"prefab": "Crate", "name": "C", "position": [0.1, 2, 3]},
            {"prefab": "Crate", "name": "D", "children": [{"name": "Lid", "components": [
                {"type": "TestCachedHolder", "title": "lid"}]}]}]})");
    }
    // The cache belongs to the process and outlives the fixture; emptied here, it hands nothing of
    // this folder to the next test.
    ~SceneCacheTest() override { ContentCache::Shared().Clear(); }

    void Write(const std::string& file, const std::string& text) { TempDir::Write(_content / file, text); }

    // What one run saw, copied out as plain values, because the engine and its objects are gone by
    // the time NewRun returns. For the same reason the lid's reference is kept as the answer to a
    // comparison and not as a pointer.
    struct Run {
        std::vector<std::string> logs;
        std::string crateTitle, lidTitle, dLidTitle;
        int lidCount = 0;
        Vec3 cPosition{};
        int layer = -1;
        bool lidTargetsCrate = false;
        std::vector<float> values;
        SceneCache::Counts counts;
    };
    // Plays one start of the program: empties the memory cache, builds an engine over the two
    // folders, loads Yard, copies out what the tests look at and destroys the engine. The cache
    // folder is left alone, so it is what one call hands on to the next.
    Run NewRun() {
        ContentCache::Shared().Clear();
        Run run;
        const SceneCache::Counts before = SceneCache::Stats();
        // The listener is a plain function with a pointer beside it, so the lambda can capture
        // nothing and gets the log list through that pointer. The list must live until the
        // listener is taken off again.
        trace::SetListener(
            [](const nlohmann::json& line, void* logs) {
                if (line.value("kind", "") == "log")
                    static_cast<std::vector<std::string>*>(logs)->push_back(line.value("text", ""));
            },
            &run.logs);
        {
            // The engine sits in a block of its own so that it is destroyed while the listener is
            // still on; lines logged as it shuts down are caught too.
            EngineOptions opts;
            opts.contentDir = _content.Path().string();
            opts.cacheDir = _cache.Path().string();
            Engine engine(opts);
            engine.Rt().LoadSceneNow("Yard");
            // Roots keep the order of the scene's "objects" list: C first, then D.
            const SceneObject* c = engine.Rt().Roots().at(0);
            const SceneObject* d = engine.Rt().Roots().at(1);
            run.crateTitle = c->GetComponent<CachedHolder>()->title;
            run.values = c->GetComponent<CachedHolder>()->values;
            auto* lid = c->Find("Lid")->GetComponent<CachedHolder>();
            run.lidTitle = lid->title;
            run.lidCount = lid->count;
            run.lidTargetsCrate = lid->target.Get() == c;
            run.dLidTitle = d->Find("Lid")->GetComponent<CachedHolder>()->title;
            run.cPosition = c->Position();
            run.layer = c->Layer();
        }
        trace::SetListener(nullptr, nullptr);
        // Read after the engine is gone, so the counts cover its whole life.
        run.counts = Since(before);
        return run;
    }
    // The order is whatever the file system gives. That is enough for a single file; a test that
    // expects several has to sort.
    std::vector<std::filesystem::path> CacheFiles() const {
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::directory_iterator(_cache.Path())) files.push_back(e.path());
        return files;
    }

    // Made before the constructor's body, which already writes into the content folder, and new
    // for each test.
    TempDir _content, _cache;
};

// Takes `auto` because Run is a protected type of the fixture and a free function cannot name it.
// Logs and counts are left out: a first run and a cached one are meant to differ there.
void ExpectSameScene(const auto& a, const auto& b) {
    EXPECT_EQ(a.crateTitle, b.crateTitle);
    EXPECT_EQ(a.lidTitle, b.lidTitle);
    EXPECT_EQ(a.dLidTitle, b.dLidTitle);
    EXPECT_EQ(a.lidCount, b.lidCount);
    EXPECT_EQ(a.layer, b.layer);
    EXPECT_EQ(a.lidTargetsCrate, b.lidTargetsCrate);
    EXPECT_EQ(std::memcmp(&a.cPosition, &b.cPosition, sizeof a.cPosition), 0);
    EXPECT_EQ(a.values, b.values);
}

// A chain of runs over one cache folder, each step resting on the file the step before left:
// write, hit, edited prefab, edited scene, bad prefab.
TEST_F(SceneCacheTest, TheNextRunBuildsFromTheFileAndAnEditIsReadAgain) {
    const Run first = NewRun();
    EXPECT_EQ(first.counts.writes, 1);
    EXPECT_EQ(first.crateTitle, "crate");
    EXPECT_EQ(first.dLidTitle, "lid");
    // The prefab's layer name "Ignore Raycast" resolves to layer 2.
    EXPECT_EQ(first.layer, 2);
    EXPECT_TRUE(first.lidTargetsCrate);
    ASSERT_EQ(CacheFiles().size(), 1u) << "the file alone, no temporary left behind";
    const std::filesystem::path file = CacheFiles()[0];

    const Run second = NewRun();
    // One hit and no write: the file is used as it stands and not renewed on reading.
    EXPECT_EQ(second.counts.hits, 1);
    EXPECT_EQ(second.counts.writes, 0);
    EXPECT_TRUE(second.logs.empty());
    ExpectSameScene(second, first);

    // The included prefab edited in place (the same size): read again, and the file rewritten.
    std::string crate = TempDir::Read(_content / "prefabs/Crate.json");
    // The quotes make the search find the title "crate" and not the name "Crate". Both texts are 7
    // characters with their quotes, so the file's size gives no hint of the edit.
    crate.replace(crate.find("\"crate\""), 7, "\"chest\"");
    Write("prefabs/Crate.json", crate);
    const Run edited = NewRun();
    EXPECT_EQ(edited.counts.hits, 0);
    EXPECT_EQ(edited.counts.writes, 1);
    EXPECT_EQ(edited.crateTitle, "chest");
    EXPECT_TRUE(edited.logs.empty()) << "a stale file is no fault";
    // One more run shows that the rewritten file is itself good for a hit.
    EXPECT_EQ(NewRun().counts.hits, 1);

    // The scene edited: the same.
    Write("scenes/Yard.json",
          R"({"objects": [{"prefab": "Crate", "name": "C"}, {"prefab": "Crate", "name": "D"}]})");
    const Run scene = NewRun();
    EXPECT_EQ(scene.counts.writes, 1);
    // The new scene text drops D's override and the prefab's Lid sets no title, so the value is
    // the field's default again.
    EXPECT_EQ(scene.dLidTitle, "none");
    // Still the same single path: the file's name does not change with the text of the scene or
    // the prefab, so an edit replaces the file and does not add one.
    EXPECT_EQ(CacheFiles(), std::vector<std::filesystem::path>{file});

    // A prefab that is now bad content is refused as on a first read, whatever the cache holds.
    Write("prefabs/Crate.json",
          R"({"name": "Crate", "components": [{"type": "TestCachedHolder", "count": "x"}]})");
    // The cache still holds a scene built from the earlier, good prefab. Serving it would hide the
    // error, so the load has to throw.
    try {
        NewRun();
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("/components/0/count: expected a whole number"),
                  std::string::npos)
            << e.what();
    }
    // The throw skipped the end of NewRun, so the listener is still on and points to a log list
    // that no longer exists. It has to come off before anything else is logged.
    trace::SetListener(nullptr, nullptr);
}

// Keeps the bytes of a good file, puts four bad ones in its place in turn and expects the same
// from each: a correct scene, one log line and the good bytes back.
TEST_F(SceneCacheTest, ADamagedOrForeignFileIsAMissWithOneLogLineAndIsWrittenAgain) {
    const Run first = NewRun();
    ASSERT_EQ(CacheFiles().size(), 1u);
    const std::filesystem::path file = CacheFiles()[0];
    const std::string good = TempDir::Read(file);
    // Another scene's file under this one's name.
    Write("scenes/Other.json", R"({"objects": [{"name": "Lone"}]})");
    std::string foreign;
    {
        EngineOptions opts;
        opts.contentDir = _content.Path().string();
        opts.cacheDir = _cache.Path().string();
        Engine engine(opts);
        engine.Rt().LoadSceneNow("Other");
        // Two files are in the folder now; the one that is not Yard's belongs to Other.
        for (auto& f : CacheFiles())
            if (f != file) foreign = TempDir::Read(f);
    }
    // An empty `foreign` would only repeat the empty-file case below.
    ASSERT_FALSE(foreign.empty());
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x5a;
    // Cut to a third, one byte changed, empty, and another scene's file. The last is whole in
    // itself, so it can be refused only because it belongs to a different scene.
    for (const std::string& bad : {good.substr(0, good.size() / 3), flipped, std::string(), foreign}) {
        TempDir::Write(file, bad);
        const Run run = NewRun();
        EXPECT_EQ(run.counts.damaged, 1);
        EXPECT_EQ(run.counts.writes, 1);
        ExpectSameScene(run, first);
        ASSERT_EQ(run.logs.size(), 1u);
        EXPECT_NE(run.logs[0].find("Scene cache file " + file.string() + " is damaged"), std::string::npos)
            << run.logs[0];
        // Equal to the byte, so the same content has to serialise the same way again; anything
        // that varies from run to run, such as a time, would break this.
        EXPECT_EQ(TempDir::Read(file), good);
    }
}

// Asks the cache directly, with the test's own answer to whether the layer names still mean the
// same. NewRun comes first because it writes the file asked for.
TEST_F(SceneCacheTest, ALayerThatNowResolvesOtherwiseIsReadAgain) {
    NewRun();
    ContentCache::Shared().Clear();
    ContentStamps stamps;
    const std::string sceneFile = (_content / "scenes/Yard.json").string();
    const std::string text = TempDir::Read(sceneFile);
    int asked = 0;
    bool checkAgain = true;
    // Stands for a project whose layers have changed: it counts the layers it is shown and says
    // they no longer match.
    auto renamed = [&](const ContentStamps& s) {
        asked += static_cast<int>(s.layers.size());
        return false;
    };
    // The scene's text and its prefab are unchanged, so the refused layers alone make this a miss.
    EXPECT_EQ(SceneCache::Find(sceneFile, text, renamed, stamps, checkAgain), nullptr);
    EXPECT_GE(asked, 1) << "the prefab's layer name is among what the reading depended on";
    auto same = [](const ContentStamps&) { return true; };
    // The same file is found once the layers are accepted, so the refusal above did not remove or
    // spoil it.
    EXPECT_NE(SceneCache::Find(sceneFile, text, same, stamps, checkAgain), nullptr);
    // Yard.json once and Crate.json twice: a repeated include is stamped again, not merged.
    EXPECT_EQ(stamps.files.size(), 3u) << "the scene and the prefab it includes twice";
    // Started as true, so Find itself must have cleared it.
    EXPECT_FALSE(checkAgain);
}

// Other builds' files of a scene stay, so builds side by side do not rewrite one another's; past
// a few, the oldest go when the scene is written.
TEST_F(SceneCacheTest, OnlyTheLastFewBuildsKeepTheirFilesOfAScene) {
    NewRun();
    ASSERT_EQ(CacheFiles().size(), 1u);
    const std::filesystem::path own = CacheFiles()[0];
    // Takes off the last 20 characters, a 16-character build part and ".bin". What is left names
    // the scene and is shared by its files from different builds.
    const std::string stem = own.filename().string().substr(0, own.filename().string().size() - 20);
    std::vector<std::filesystem::path> others;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 5; ++i) {
        // The zeros and a two-digit number from 10 to 14 fill the build part to its usual length,
        // so these names look like real ones.
        others.push_back(_cache / (stem + "00000000000000" + std::to_string(10 + i) + ".bin"));
        TempDir::Write(others.back(), "another build's");
        // Times are set by hand because files written in a row could share one. The first is 10
        // hours old and the last 6, so the lowest indexes are the oldest.
        std::filesystem::last_write_time(others.back(), now - std::chrono::hours(10 - i));
    }
    // Just as many characters but another scene's stem; it must neither count towards this scene's
    // files nor be removed with them.
    TempDir::Write(_cache / "scene-0123456789abcdef-0000000000000001.bin", "another scene's");
    // With its own file gone the next run has to write, and old files are cleared when a scene is
    // written.
    std::filesystem::remove(own);
    NewRun();
    std::vector<std::filesystem::path> left = CacheFiles();
    std::sort(left.begin(), left.end());
    // Five others and the new own file make six for this scene. Four stay: own and the three
    // youngest, 8, 7 and 6 hours old; those of 10 and 9 hours go.
    std::vector<std::filesystem::path> want = {others[2], others[3], others[4], own,
                                               _cache / "scene-0123456789abcdef-0000000000000001.bin"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
}

// The dry build opens the materials and sounds the scene's fields name; a later run skips it only
// while each of them is as it was and the build had nothing to log.
TEST_F(SceneCacheTest, TheCheckIsSkippedOnlyWhileTheAssetsItOpenedAreUnchanged) {
    std::filesystem::create_directories(_content / "materials");
    std::filesystem::create_directories(_content / "sounds");
    Write("materials/Paint.json", R"({"name": "Paint", "color": [1, 0, 0]})");
    // Two objects name the same material, so that the list of opened assets can be shown to hold
    // it once.
    Write("scenes/Shed.json", R"({"objects": [{"name": "S", "components": [
        {"type": "TestCachedHolder", "paint": "Paint"}]}, {"name": "T", "components": [
        {"type": "TestCachedHolder", "paint": "Paint"}]}]})");
    struct Shed {
        SceneCache::Counts counts;
        bool painted = false, keptTheRunningScene = false;
        std::string error;
    };
    // Like NewRun, but with a scene already running and with a refusal caught, so that it can be
    // seen what a failed load leaves behind.
    auto load = [&](const char* scene) {
        ContentCache::Shared().Clear();
        Shed shed;
        const SceneCache::Counts before = SceneCache::Stats();
        {
            EngineOptions opts;
            opts.contentDir = _content.Path().string();
            opts.cacheDir = _cache.Path().string();
            Engine engine(opts);
            // Loaded from text, which adds nothing to the write count: the first load below still
            // expects exactly 1.
            engine.Rt().LoadSceneFromText("keep", R"({"objects": [{"name": "Keep"}]})");
            try {
                engine.Rt().LoadSceneNow(scene);
                shed.painted = engine.Rt().Roots().at(0)->GetComponent<CachedHolder>()->paint != nullptr;
            } catch (const SceneError& e) {
                shed.error = e.what();
                // Asked while the engine is alive; root 0 is "Keep" only if the refused load took
                // nothing down.
                shed.keptTheRunningScene = engine.Rt().Roots().at(0)->Name() == "Keep";
            }
        }
        shed.counts = Since(before);
        return shed;
    };
    EXPECT_EQ(load("Shed").counts.writes, 1);
    Shed again = load("Shed");
    EXPECT_EQ(again.counts.hits, 1);
    // The hit came without a dry build, and the next line shows that the real build still found
    // the material.
    EXPECT_EQ(again.counts.checked, 0);
    EXPECT_TRUE(again.painted);
    ContentStamps stamps;
    bool checkAgain = true;
    ASSERT_NE(SceneCache::Find((_content / "scenes/Shed.json").string(),
                               TempDir::Read(_content / "scenes/Shed.json"),
                               [](const ContentStamps&) { return true; }, stamps, checkAgain),
              nullptr);
    EXPECT_FALSE(checkAgain);
    ASSERT_EQ(stamps.assets.size(), 1u) << "the material both objects name, once";
    EXPECT_EQ(stamps.assets[0].path, (_content / "materials/Paint.json").string());

    // An edited material: checked again, and what the check opened is noted anew.
    Write("materials/Paint.json", R"({"name": "Paint", "color": [0, 1, 0, 1]})");
    const Shed edited = load("Shed");
    EXPECT_EQ(edited.counts.checked, 1);
    // Written although the scene itself is unchanged: the stored note on the material is out of
    // date, and without a new one each later run would check again.
    EXPECT_EQ(edited.counts.writes, 1);
    EXPECT_EQ(load("Shed").counts.checked, 0);

    // A material gone: refused before the running scene goes, with the message of a first read.
    std::filesystem::remove(_content / "materials/Paint.json");
    const Shed gone = load("Shed");
    // The scene file is still found, but its material is not as noted, so the check runs, and it
    // is the check that refuses.
    EXPECT_EQ(gone.counts.checked, 1);
    EXPECT_NE(gone.error.find("/objects/0/components/0/paint: expected the name of a material in"),
              std::string::npos)
        << gone.error;
    EXPECT_NE(gone.error.find("(no file Paint.json)"), std::string::npos) << gone.error;
    EXPECT_TRUE(gone.keptTheRunningScene);

    // A damaged sound is logged by the check: every later run checks again, so it is said in its place.
    Write("sounds/Hiss.wav", "not a wave file");
    Write("scenes/Noisy.json", R"({"objects": [{"name": "N", "components": [
        {"type": "TestCachedHolder", "clip": "Hiss"}]}]})");
    // The scene is cached even so, with the note that its check was not quiet.
    EXPECT_EQ(load("Noisy").counts.writes, 1);
    const Shed noisy = load("Noisy");
    EXPECT_EQ(noisy.counts.hits, 1);
    // Nothing has changed since the first load, and yet the check runs on a hit, because skipping
    // it would silence the log line.
    EXPECT_EQ(noisy.counts.checked, 1);
    EXPECT_TRUE(noisy.error.empty()) << noisy.error;
}

}  // namespace
}  // namespace hp::test

using hp::test::CachedHolder;
// Stands outside the namespaces, hence the using line above. The strings are the keys the tests'
// JSON uses, and a key not listed here would be refused as an unknown field.
HP_REGISTER(CachedHolder, "TestCachedHolder") {
    t.Field("count", &CachedHolder::count)
        .Field("title", &CachedHolder::title)
        .Field("target", &CachedHolder::target)
        .Field("values", &CachedHolder::values)
        .Field("paint", &CachedHolder::paint)
        .Field("clip", &CachedHolder::clip);
}
