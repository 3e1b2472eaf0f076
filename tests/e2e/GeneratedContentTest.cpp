// The town, the port, the sounds, the aiming marks and the boats' meshes are made by the generators in
// content/generators: running them again gives the committed files byte for byte, so an edit by hand or a
// changed generator is caught before the two drift apart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "unit/TempDir.h"

namespace {

namespace fs = std::filesystem;

int RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ExpectSame(const fs::path& made, const fs::path& committed) {
    ASSERT_TRUE(fs::exists(made)) << made;
    EXPECT_TRUE(TempDir::Read(made) == TempDir::Read(committed))
        << committed << " differs from what its generator makes; run the generator (see README)";
}

TEST(GeneratedContent, TownAndPortComeFromTheirLayouts) {
    const fs::path content = HP_CONTENT_DIR;
    for (const char* place : {"town", "port"}) {
        TempDir out;
        fs::create_directories(out / "prefabs");
        fs::create_directories(out / "scenes");
        const std::string layout = (content / "generators" / (std::string(place) + "_layout.json")).string();
        ASSERT_EQ(RunTool({HP_MAKE_WORLD, layout, out.Path().string()}), 0) << place;
        const std::string world = std::string(place) == "town" ? "TownWorld.json" : "PortWorld.json";
        ExpectSame(out / "prefabs" / world, content / "prefabs" / world);
        ExpectSame(out / "scenes" / (std::string(place) + ".json"),
                   content / "scenes" / (std::string(place) + ".json"));
    }
}

// Runs a generator into a fresh folder and compares what it wrote with the content folder it
// makes; gives the number of files.
int ExpectFolderSame(const char* tool, const char* folder) {
    TempDir out;
    EXPECT_EQ(RunTool({tool, out.Path().string()}), 0) << tool;
    int files = 0;
    for (const auto& f : fs::directory_iterator(out.Path())) {
        ExpectSame(f.path(), fs::path(HP_CONTENT_DIR) / folder / f.path().filename());
        ++files;
    }
    return files;
}

TEST(GeneratedContent, SoundsComeFromTheirGenerator) {
    EXPECT_GT(ExpectFolderSame(HP_MAKE_SOUNDS, "sounds"), 0);
}

TEST(GeneratedContent, AimingMarksComeFromTheirGenerator) {
    EXPECT_EQ(ExpectFolderSame(HP_MAKE_HUD_TEXTURES, "textures"), 12);
}

TEST(GeneratedContent, MeshesComeFromTheirGenerator) {
    EXPECT_EQ(ExpectFolderSame(HP_MAKE_MESHES, "meshes"), 4);
}

}  // namespace
