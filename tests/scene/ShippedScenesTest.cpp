// Every scene the game ships loads with the game library alone and runs its first second
// without an error: a script the scenes name but the library lacks stops the load.
#include <filesystem>

#include "support/SceneFixture.h"

namespace hp::test {
namespace {

std::vector<std::string> ShippedScenes() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(HP_CONTENT_DIR) + "/scenes"))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ShippedScenesTest : public SceneFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShippedScenesTest, LoadsAndRunsASecondWithoutErrors) {
    const std::string& name = GetParam();
    ASSERT_NO_THROW(Rt().LoadSceneNow(name));
    EXPECT_EQ(Scene::ActiveSceneName(), name);
    StepSeconds(1.0);
    for (const auto& line : Trace("log")) EXPECT_NE(line["level"], "error") << name << ": " << line["text"];
}

INSTANTIATE_TEST_SUITE_P(Content, ShippedScenesTest, ::testing::ValuesIn(ShippedScenes()),
                         [](const auto& info) {
                             std::string id = info.param;
                             for (char& c : id)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return id;
                         });

}  // namespace
}  // namespace hp::test
