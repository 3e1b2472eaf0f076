// Pictures of the shipped scenes through the command line: headless (an offscreen GL context)
// and in a window under Xvfb. Their content changes as the game grows, so the check is loose:
// the right size, and a real picture (many colours, not one flat clear colour).
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <future>
#include <map>

#include "e2e/Executable.h"

namespace hp::e2e {
namespace {

struct Png {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

Png Read(const std::filesystem::path& file) {
    Png p;
    int n = 0;
    unsigned char* d = stbi_load(file.string().c_str(), &p.w, &p.h, &n, 4);
    if (d) {
        p.rgba.assign(d, d + static_cast<size_t>(p.w * p.h * 4));
        stbi_image_free(d);
    }
    return p;
}

// The share of pixels that are not the picture's most common colour.
double ShareOffTheCommonest(const Png& p) {
    std::map<uint32_t, long> counts;
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        ++counts[(uint32_t(p.rgba[i]) << 16) | (uint32_t(p.rgba[i + 1]) << 8) | p.rgba[i + 2]];
    long most = 0;
    for (auto& [c, n] : counts) most = std::max(most, n);
    return 1.0 - double(most) / double(p.w * p.h);
}

std::filesystem::path Shot(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("hp_shot_" + std::to_string(::getpid()) + "_" + name + ".png");
}

TEST(Screenshot, HeadlessPicturesOfTheShippedScenes) {
    const char* scenes[] = {"demo", "cover_range", "town", "menu"};
    // The runs share nothing but the executable, so they go side by side.
    std::vector<std::future<RunResult>> runs;
    for (const char* scene : scenes)
        runs.push_back(std::async(std::launch::async, [scene] {
            return Exec(std::string("--headless --scene ") + scene + " --screenshot " + Shot(scene).string() +
                        " --at-frame 5");
        }));
    for (size_t i = 0; i < std::size(scenes); ++i) {
        SCOPED_TRACE(scenes[i]);
        const RunResult r = runs[i].get();
        const auto file = Shot(scenes[i]);
        EXPECT_EQ(r.status, 0) << r.err;
        const Png p = Read(file);
        std::filesystem::remove(file);
        if (p.rgba.empty()) {
            ADD_FAILURE() << "no picture in " << file;
            continue;
        }
        EXPECT_EQ(p.w, 1280);
        EXPECT_EQ(p.h, 720);
        EXPECT_GT(ShareOffTheCommonest(p), 0.1) << "looks like a flat clear colour";
    }
}

TEST(Screenshot, SizeComesFromWindowOption) {
    const auto file = Shot("small");
    RunResult r = Exec("--headless --scene cover_range --window 320x200 --screenshot " + file.string() +
                       " --at-frame 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const Png p = Read(file);
    EXPECT_EQ(p.w, 320);
    EXPECT_EQ(p.h, 200);
    std::filesystem::remove(file);
}

TEST(Screenshot, AnUnwritableFileIsARuntimeFailure) {
    RunResult r = Exec("--headless --scene demo --screenshot /nonexistent-folder/x.png --at-frame 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/nonexistent-folder/x.png"), std::string::npos) << r.err;
}

TEST(Screenshot, InAWindowUnderXvfb) {
    if (FindOnPath("xvfb-run").empty()) GTEST_SKIP() << "xvfb-run is not installed";
    const auto file = Shot("window");
    RunResult r = Exec("--scene cover_range --screenshot " + file.string() + " --at-frame 10",
                       "xvfb-run -a -s '-screen 0 1280x720x24'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Png p = Read(file);
    ASSERT_EQ(p.w, 1280);
    EXPECT_GT(ShareOffTheCommonest(p), 0.2);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace hp::e2e
