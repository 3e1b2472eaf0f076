// Content that would have crashed or hung the game: numbers out of range, nesting thousands deep,
// scripts placed without what they need. Each is refused at load with one line naming file and
// JSON path, and the running scene stays.
#include <gtest/gtest.h>

#include <string>

#include "host/scene/SceneLoader.h"
#include "platform/Scene.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

// Runs a table of faulty scene texts through the loader and matches the message of the SceneError
// each one must raise. A good scene with the object "Keep" is loaded once before the loop, and
// after every failure it must still be there, so a faulty text that loaded by mistake would also
// disturb the cases behind it. Nested makes the deep inputs by repeating an opening and a closing
// text around a core: Nested(2, "[", "", "]") gives "[[]]". A second test loads content of the
// same kinds with its needs met and its values at the bound, so that refusing everything would not
// pass.
std::string Nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

class BadContentTest : public SceneFixture {};

TEST_F(BadContentTest, EachFaultIsOneLineWithFileAndPath) {
    struct Case {
        std::string json;
        std::string mustContain;
    };
    // mustContain is searched as a substring, so many cases give only the telling part of the
    // message. The parent and child cases use values that pass one by one and fail combined: 9000
    // + 9000 = 18000 is beyond the bound of 10000, and scale 200 x 200 makes 40000. The 40 nested
    // objects each open an object and a list, 80 JSON levels, more than the 64 allowed.
    const Case cases[] = {
        // numbers
        {R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})",
         "bad.json: /objects/0/position/0: the number 1e999 is out of range"},
        {R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})",
         "bad.json: /objects/0/position: expected a list of 3 numbers, each from -10000 to 10000"},
        {R"({"objects": [{"name": "A", "position": [10001, 0, 0]}]})", "/objects/0/position: expected"},
        {R"({"objects": [{"name": "A", "scale": [1, -2e4, 1]}]})", "/objects/0/scale: expected"},
        {R"({"objects": [{"name": "A", "rotation": [0, 1e30, 0]}]})", "/objects/0/rotation: expected"},
        {R"({"objects": [{"name": "A", "position": [9000, 0, 0], "children": [
            {"name": "B", "position": [9000, 0, 0]}]}]})",
         "/objects/0/children/0/position: placed under its parents it lies beyond the world bound"},
        {R"({"objects": [{"name": "A", "scale": [200, 1, 1], "children": [
            {"name": "B", "scale": [200, 1, 1]}]}]})",
         "/objects/0/children/0/scale: placed under its parents"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "speed": 1e300}]}]})",
         "/objects/0/components/0/speed: expected a number within the range of a float"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "offset": [0, 0, 5e4]}]}]})",
         "/objects/0/components/0/offset: expected a list of 3 numbers, each from -10000 to 10000"},
        {R"({"objects": [{"components": [{"type": "BoxCollider", "size": [1, 1e38, 1]}]}]})",
         "/objects/0/components/0/size: expected"},
        // depth
        {R"({"objects": [)" + Nested(40, R"({"name": "a", "children": [)", R"({"name": "b"})", "]}") + "]}",
         "bad.json: /objects/0/children/0/children/0"},
        {R"({"objects": [{"components": [{"type": "TestHolder", "title": )" + Nested(5000, "[", "", "]") +
             "}]}]}",
         "bad.json: /objects/0/components/0/title/0/0/0"},
        {"[" + Nested(100000, "{\"a\":", "1", "}") + "]", "nested deeper than 64 levels"},
        // wiring
        {R"({"objects": [{"name": "Fader", "components": [{"type": "ScreenFader"}]}]})",
         R"(bad.json: /objects/0/components/0: "Fader" has a ScreenFader, which needs an Image on the same object)"},
        {R"({"objects": [{"name": "SP", "children": [{"name": "Saver", "components": [{"type": "SaveObjectPosition"}]}]}]})",
         R"(/objects/0/children/0/components/0: "SP/Saver" has a SaveObjectPosition, which needs "obj" set)"},
        {R"({"objects": [{"name": "Cross", "components": [{"type": "TargetCross"}]}]})",
         R"("Cross" has a TargetCross, which needs an object tagged "Player" in the scene)"},
        {R"({"objects": [{"name": "T", "components": [{"type": "Text"}, {"type": "Timer", "timerPanel": {"ref": "/T"}}]}]})",
         R"("T" has a Timer, which needs "gameOverText" set)"},
        {R"({"objects": [{"name": "SP", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "SavePont"}]}]})",
         R"(/objects/0/components/1: "SP" has a SavePont, which needs an EventManager in the scene)"},
        {R"({"objects": [{"name": "M", "components": [{"type": "Message"}]},
                         {"name": "Chase", "children": [{"name": "Start", "components": [{"type": "NewCar"}]}]}]})",
         R"(/objects/1/children/0/components/0: "Chase/Start" has a NewCar, which needs an AudioManager in the scene)"},
    };
    Load(R"({"objects": [{"name": "Keep"}]})");
    for (const Case& c : cases) {
        // The deepest text is about 600,000 characters long, so only its first 200 go into the
        // trace.
        SCOPED_TRACE(c.json.substr(0, 200));
        try {
            // The scene name "bad" differs from the running scene's, so a switch would show in
            // ActiveSceneName below. "bad.json" is the name the messages must start with. Only a
            // SceneError is caught; an exception of another type fails the test.
            Rt().LoadSceneFromText("bad", c.json, "bad.json");
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.mustContain), std::string::npos) << msg;
            EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line";
            // A path that spelled out all 5000 nested lists, at two characters for each "/0",
            // would already take 10,000 characters.
            EXPECT_LT(msg.size(), 1000u) << "no dump of the content";
        }
        // Checked after each case, so a load that fails halfway may neither remove the old objects
        // nor change the active scene.
        EXPECT_NE(Obj("/Keep"), nullptr);
        EXPECT_EQ(Scene::ActiveSceneName(), "test");
    }
}

TEST_F(BadContentTest, WiredScriptsAndContentAtTheBoundLoad) {
    // The bound itself is allowed: the player stands at exactly 10000 and -10000, and B comes to
    // 5000 + 5000 = 10000 under its parent. The EventManager sits on a child object, so the search
    // for it has to look below the top level.
    Load(R"({"objects": [
        {"name": "Player", "tag": "Player", "position": [10000, -10000, 0]},
        {"name": "Cross", "components": [{"type": "TargetCross"}]},
        {"name": "Fader", "components": [{"type": "Image"}, {"type": "ScreenFader"}]},
        {"name": "Managers", "children": [{"name": "Events", "components": [{"type": "EventManager"}]}]},
        {"name": "SP", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "SavePont"}]},
        {"name": "A", "position": [5000, 0, 0], "children": [{"name": "B", "position": [5000, 0, 0],
          "components": [{"type": "SaveObjectPosition", "obj": {"ref": "/Player"}}]}]}]})");
    // A few frames let the scripts run with what they were wired to, which loading alone would not
    // show.
    Step(3);
    EXPECT_NEAR(Obj("/A/B")->Position().x, 10000.0f, 1e-3f);
}

}  // namespace
}  // namespace hp::test
