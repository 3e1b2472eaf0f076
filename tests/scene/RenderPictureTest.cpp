// Pictures drawn headless on an offscreen GL context (EGL, no display needed): a fixed scene
// against its committed golden image, and the things that must change a picture where they
// should (a texture, a light, a camera's rectangle).
//
// Goldens live in tests/data/render/goldens. To make them again after a deliberate change of
// the drawing: HP_UPDATE_GOLDENS=1 ctest --preset default -R RenderPicture, then look at them.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "host/render/RenderSystem.h"
#include "host/render/gl/GlRenderBackend.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/Floating.h"
#include "platform/Particles.h"
#include "platform/Rendering.h"
#include "platform/Video.h"
#include "support/SceneFixture.h"

namespace hp::test {
namespace {

constexpr int kW = 480, kH = 270;
// A pixel differs when a channel is off by more than this; a picture fails when more than
// kMaxDiffering of its pixels differ (software GL on other machines rounds a little differently).
constexpr int kChannelTolerance = 24;
constexpr double kMaxDiffering = 0.005;

struct Picture {
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    const unsigned char* At(int x, int y) const { return &rgba[static_cast<size_t>((y * w + x) * 4)]; }
};

class RenderPicture : public SceneFixture {
protected:
    RenderPicture() { _options.contentDir = HP_TEST_DATA "/render"; }
    void SetUp() override {
        SceneFixture::SetUp();
        std::string why;
        auto ctx = gl::CreateOffscreenContext(kW, kH, &why);
        ASSERT_TRUE(ctx) << "no offscreen GL context: " << why;
        gl::GlRenderOptions ro;
        ro.contentDir = _options.contentDir;
        auto backend = std::make_unique<gl::GlRenderBackend>(std::move(ctx), ro);
        _gl = backend.get();
        Rt().GetSystem<RenderSystem>()->SetBackend(std::move(backend));
    }
    void TearDown() override {
        SceneFixture::TearDown();
        // Other tests expect the headless screen size.
        Screen::SetResolution(1280, 720);
    }
    Picture Take() {
        Step(1);
        Picture p;
        _gl->ReadPixels(p.rgba, p.w, p.h);
        return p;
    }
    // The mean colour of a box of pixels (from the top left).
    static Color Mean(const Picture& p, int x0, int y0, int x1, int y1) {
        double s[3] = {0, 0, 0};
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                for (int c = 0; c < 3; ++c) s[c] += p.At(x, y)[c];
        return {float(s[0] / n / 255), float(s[1] / n / 255), float(s[2] / n / 255), 1};
    }
    gl::GlRenderBackend* _gl = nullptr;
};

// Compares with the golden; on a mismatch writes the picture and a difference image next to
// the test's working folder and says where.
void ExpectMatchesGolden(const Picture& p, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path golden = fs::path(HP_TEST_DATA) / "render" / "goldens" / (name + ".png");
    if (std::getenv("HP_UPDATE_GOLDENS")) {
        ASSERT_TRUE(gl::WritePng(golden.string(), p.rgba, p.w, p.h));
        return;
    }
    int gw = 0, gh = 0, gn = 0;
    unsigned char* g = stbi_load(golden.string().c_str(), &gw, &gh, &gn, 4);
    ASSERT_TRUE(g) << golden << " cannot be read (HP_UPDATE_GOLDENS=1 makes it)";
    ASSERT_EQ(gw, p.w);
    ASSERT_EQ(gh, p.h);
    std::vector<unsigned char> diff(p.rgba.size());
    long differing = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p.rgba[i + c]) - int(g[i + c])));
        const bool off = worst > kChannelTolerance;
        differing += off;
        diff[i] = off ? 255 : p.rgba[i] / 4;
        diff[i + 1] = off ? 0 : p.rgba[i + 1] / 4;
        diff[i + 2] = off ? 255 : p.rgba[i + 2] / 4;
        diff[i + 3] = 255;
    }
    stbi_image_free(g);
    const double share = double(differing) / double(p.w * p.h);
    if (share > kMaxDiffering) {
        const fs::path out = fs::temp_directory_path();
        gl::WritePng((out / (name + ".actual.png")).string(), p.rgba, p.w, p.h);
        gl::WritePng((out / (name + ".diff.png")).string(), diff, p.w, p.h);
        ADD_FAILURE() << name << ": " << share * 100 << "% of the pixels differ from " << golden
                      << " (allowed " << kMaxDiffering * 100 << "%); see " << (out / (name + ".diff.png"))
                      << " (magenta: differing) and " << (out / (name + ".actual.png"));
    }
}

TEST_F(RenderPicture, ShapesSceneMatchesItsGolden) {
    Rt().LoadSceneNow("shapes");
    ExpectMatchesGolden(Take(), "shapes");
}

TEST_F(RenderPicture, TextureLightAndCameraRectChangeThePictureWhereTheyShould) {
    Rt().LoadSceneNow("shapes");
    const Picture before = Take();

    // The crate's texture: planks instead of a plain white box, in the crate's place only.
    auto* crate = Obj("Crate")->GetComponent<MeshRenderer>();
    const Color crateTextured = Mean(before, 160, 170, 200, 200);
    const Color skyBefore = Mean(before, 10, 10, 60, 40);
    crate->GetMaterial()->SetTexture("_MainTex", Texture{});
    const Picture plain = Take();
    const Color cratePlain = Mean(plain, 160, 170, 200, 200);
    EXPECT_GT(cratePlain.b - crateTextured.b, 0.15f) << "a white box is bluer than brown planks";
    EXPECT_NEAR(Mean(plain, 10, 10, 60, 40).r, skyBefore.r, 0.01f) << "the sky did not change";

    // The orange lamp lights the ground next to it; switched off, that patch is grey again.
    const Color lit = Mean(plain, 320, 165, 360, 185);
    Obj("Lamp")->GetComponent<Light>()->SetEnabled(false);
    const Picture dark = Take();
    const Color unlit = Mean(dark, 320, 165, 360, 185);
    EXPECT_GT(lit.r - unlit.r, 0.1f);
    EXPECT_NEAR(Mean(dark, 20, 240, 60, 260).r, Mean(plain, 20, 240, 60, 260).r, 0.01f)
        << "far from the lamp";

    // The map camera's rectangle: moved to the bottom left corner, its dark view goes with it.
    auto* map = Obj("Map Camera")->GetComponent<Camera>();
    const Color topRight = Mean(dark, 440, 15, 465, 30);
    map->rect = Rect{0.02f, 0.02f, 0.26f, 0.35f};
    const Picture moved = Take();
    EXPECT_GT(Mean(moved, 440, 15, 465, 30).b - topRight.b, 0.15f) << "the top right shows the sky again";
    EXPECT_LT(Mean(moved, 15, 200, 40, 220).b, 0.3f) << "the bottom left shows the map's dark view";
}

TEST_F(RenderPicture, AnImageShowsItsRenderTexturesPixels) {
    Load(R"({"objects": [
        {"name": "Screen", "components": [{"type": "RenderTexture", "width": 4, "height": 4}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Video", "position": [100, 100, 0],
             "components": [{"type": "RectTransform", "size": [80, 80]},
                            {"type": "Image", "texture": {"ref": "/Screen"}}]}]}]})");
    auto* tex = Obj("Screen")->GetComponent<RenderTexture>();
    tex->ClearColor(Color{1, 0, 0, 1});
    const Picture red = Take();
    // (100, 100) from the bottom left is row kH - 100 from the top.
    const Color c = Mean(red, 90, kH - 110, 110, kH - 90);
    EXPECT_GT(c.r, 0.9f);
    EXPECT_LT(c.g, 0.1f);
    // A new frame of pixels shows at once.
    tex->ClearColor(Color{0, 0, 1, 1});
    const Color b = Mean(Take(), 90, kH - 110, 110, kH - 90);
    EXPECT_GT(b.b, 0.9f);
    EXPECT_LT(b.r, 0.1f);
}

TEST_F(RenderPicture, LinesAndParticlesShow) {
    Load(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -5],
         "components": [{"type": "Camera", "backgroundColor": [0, 0, 0, 1]}]},
        {"name": "Tracer", "components": [{"type": "LineRenderer", "positions": [[-2, 1, 0], [2, 1, 0]],
          "startWidth": 0.2, "endWidth": 0.2, "startColor": [1, 0, 0, 1], "endColor": [1, 0, 0, 1]}]},
        {"name": "Sparks", "position": [0, -1, 0],
         "components": [{"type": "ParticleSystem", "looping": false, "emissionRate": 0, "startSpeed": 0,
                         "bursts": [{"time": 0, "count": 5}], "startSize": 0.5, "endSize": 0.5,
                         "startColor": [0, 1, 0, 1], "endColor": [0, 1, 0, 1], "startLifetime": 5}]}]})");
    Step(2);
    const Picture p = Take();
    // A unit above and below the middle, five units away at 60 degrees: about 47 pixels.
    const Color line = Mean(p, 200, kH / 2 - 50, 280, kH / 2 - 44);
    const Color spark = Mean(p, 236, kH / 2 + 44, 244, kH / 2 + 50);
    EXPECT_GT(line.r, 0.8f);
    EXPECT_GT(spark.g, 0.8f);
    EXPECT_LT(Mean(p, 10, 10, 30, 30).r, 0.05f) << "the rest stays dark";

    // A camera that does not see the sparks' layer (a mini-map's) draws the tracer alone; the sky
    // behind is grey, so the colours' differences tell.
    auto redness = [](Color c) { return c.r - c.g; };
    auto greenness = [](Color c) { return c.g - c.r; };
    Obj("Sparks")->SetLayer(Layers::Water);
    Camera::Main()->cullingMask = ~(1 << Layers::Water);
    const Picture masked = Take();
    EXPECT_GT(redness(Mean(masked, 200, kH / 2 - 50, 280, kH / 2 - 44)), 0.7f);
    EXPECT_LT(greenness(Mean(masked, 236, kH / 2 + 44, 244, kH / 2 + 50)), 0.05f);
    Obj("Tracer")->SetLayer(Layers::Water);
    Obj("Sparks")->SetLayer(0);
    const Picture swapped = Take();
    EXPECT_LT(redness(Mean(swapped, 200, kH / 2 - 50, 280, kH / 2 - 44)), 0.05f);
    EXPECT_GT(greenness(Mean(swapped, 236, kH / 2 + 44, 244, kH / 2 + 50)), 0.7f);
}

TEST_F(RenderPicture, TheLoadingPanelShowsHowFarALoadHasCome) {
    std::vector<float> steps;
    Rt().SetLoadObserver([&](const std::string& name, float p) {
        EXPECT_EQ(name, "shapes");
        steps.push_back(p);
    });
    Rt().LoadSceneNow("shapes");
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), 0.0f);
    EXPECT_FLOAT_EQ(steps.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    Rt().SetLoadObserver(nullptr);

    _gl->DrawLoadingPanel("town", 0.5f);
    Picture p;
    _gl->ReadPixels(p.rgba, p.w, p.h);
    // The bar spans the middle half of the width, 45 % up; half of it is filled.
    const int row = kH - static_cast<int>(kH * 0.45f) - 9;
    const Color filled = Mean(p, kW / 4 + 10, row - 3, kW / 2 - 10, row + 3);
    const Color empty = Mean(p, kW / 2 + 10, row - 3, kW * 3 / 4 - 10, row + 3);
    EXPECT_GT(filled.r, 0.8f);
    EXPECT_LT(empty.r, 0.5f);
}

// The top-most row (from the top) in columns x0..x1 that is not sky or floor: the figure's top.
int TopOfFigure(const Picture& p, int x0, int x1) {
    for (int y = 0; y < p.h; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = p.At(x, y);
            // Figures here wear strong colours or skin; sky is blue, floor grey.
            const bool sky = c[2] > c[0] + 30,
                       grey = std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12;
            if (!sky && !grey) return y;
        }
    return p.h;
}

TEST_F(RenderPicture, FiguresMatchTheirGolden) {
    Rt().LoadSceneNow("figures");
    ExpectMatchesGolden(Take(), "figures");
}

TEST_F(RenderPicture, FiguresPoseFromTheirMotor) {
    Rt().LoadSceneNow("figures");
    const Picture standing = Take();
    const int gangsterTop = TopOfFigure(standing, 215, 265);
    ASSERT_LT(gangsterTop, 120) << "the gangster stands in the middle";

    // Crouching folds the legs: the head comes down.
    auto* motor = Obj("Gangster")->GetComponent<CharacterMotor>();
    for (int i = 0; i < 20; ++i) {
        motor->InputCrouch();
        Step(1);
    }
    motor->InputCrouch();
    const Picture crouched = Take();
    EXPECT_GT(TopOfFigure(crouched, 215, 265), gangsterTop + 20);

    // Dead, the passer-by lies on the ground: nothing of them stands above the floor's horizon.
    const int passerTop = TopOfFigure(crouched, 315, 360);
    Obj("Passer-by")->GetComponent<CharacterHealth>()->Deal(1000);
    const Picture dead = Take();
    EXPECT_GT(TopOfFigure(dead, 315, 360), passerTop + 40);
}

// Particles and line renderers are drawn where they are: a burst of yellow particles and a red
// tracer against the sky, gone again once the particles die and the line is off.
TEST_F(RenderPicture, ParticlesAndLinesShowWhereTheyAre) {
    Rt().LoadSceneNow("shapes");
    const Picture before = Take();
    SceneObject* fx = Scene::CreateObject("Fx");
    fx->SetPosition({0, 4, -4});
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->looping = false;
    ps->emissionRate = 0;
    ps->startSpeed = 0;
    ps->startSize = 0.5f;
    ps->endSize = 0.5f;
    ps->startLifetime = 0.5f;
    ps->startColor = ps->endColor = Color{1, 0.9f, 0, 1};
    SceneObject* tracer = Scene::CreateObject("Tracer");
    auto* line = tracer->AddComponent<LineRenderer>();
    line->startWidth = line->endWidth = 0.2f;
    line->startColor = line->endColor = Color{1, 0, 0, 1};
    line->SetPosition(0, {-4, 3.4f, -4});
    line->SetPosition(1, {-1.5f, 3.4f, -4});
    Step(1);
    ps->Emit(20);
    const Camera* cam = Camera::Main();
    auto box = [&](Vec3 world, int r) {
        const Vec3 sp = cam->WorldToScreenPoint(world);
        const int x = static_cast<int>(sp.x), y = kH - static_cast<int>(sp.y);
        return std::array<int, 4>{x - r, y - r, x + r, y + r};
    };
    const auto fb = box({0, 4, -4}, 4), lb = box({-2.75f, 3.4f, -4}, 2);
    const Picture shown = Take();
    const Color fxShown = Mean(shown, fb[0], fb[1], fb[2], fb[3]);
    const Color fxBefore = Mean(before, fb[0], fb[1], fb[2], fb[3]);
    EXPECT_GT(fxShown.r - fxBefore.r, 0.2f) << "yellow over the blue sky";
    EXPECT_LT(fxShown.b, fxBefore.b - 0.2f);
    const Color lineShown = Mean(shown, lb[0], lb[1], lb[2], lb[3]);
    EXPECT_GT(lineShown.r - Mean(before, lb[0], lb[1], lb[2], lb[3]).r, 0.2f) << "the red tracer";
    StepSeconds(0.6);
    line->SetEnabled(false);
    const Picture after = Take();
    EXPECT_NEAR(Mean(after, fb[0], fb[1], fb[2], fb[3]).b, fxBefore.b, 0.02f) << "the particles died";
    EXPECT_NEAR(Mean(after, lb[0], lb[1], lb[2], lb[3]).r, Mean(before, lb[0], lb[1], lb[2], lb[3]).r, 0.02f);
}

// The water surface under a sea follows its waves: a flat sea shades evenly, a swell bands the
// same water light and dark, and the bands travel with the game clock.
TEST_F(RenderPicture, TheSeaSurfaceFollowsItsWaves) {
    Load(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "position": [0, 6, -12], "rotation": [25, 0, 0],
         "components": [{"type": "Camera", "backgroundColor": [0, 0, 0, 1]}]},
        {"name": "Sun", "rotation": [30, 0, 0], "components": [{"type": "Light", "lightType": "Directional"}]},
        {"name": "Sea", "components": [{"type": "Ocean", "waves": [{"direction": [0, 1], "amplitude": 0,
                                                                    "length": 6}]}],
         "children": [{"name": "Surface", "position": [0, -0.05, 0], "scale": [80, 0.1, 80],
                       "components": [{"type": "MeshRenderer", "mesh": "cube"}]}]}]})");
    auto* sea = Obj("Sea")->GetComponent<Ocean>();
    // The spread of brightness down the middle column of the water's part of the picture.
    auto spread = [](const Picture& p) {
        float lo = 1, hi = 0;
        for (int y = kH / 2; y < kH - 4; y += 2) {
            const float r = Mean(p, kW / 2 - 2, y, kW / 2 + 2, y + 2).b;
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        return hi - lo;
    };
    const Picture flat = Take();
    EXPECT_LT(spread(flat), 0.08f) << "a calm sea shades evenly";
    sea->waves[0].amplitude = 0.6f;
    const Picture swell = Take();
    EXPECT_GT(spread(swell), 0.2f) << "crests and troughs face the sun differently";
    // About half a period of a 6 m wave later the crests stand where the troughs were.
    StepSeconds(1.0);
    const Picture later = Take();
    double moved = 0;
    for (int y = kH / 2; y < kH; ++y)
        moved += std::abs(Mean(later, kW / 2 - 2, y, kW / 2 + 2, y + 1).b -
                          Mean(swell, kW / 2 - 2, y, kW / 2 + 2, y + 1).b);
    EXPECT_GT(moved / (kH / 2), 0.05) << "the waves travel";
}

}  // namespace
}  // namespace hp::test

namespace hp::test {
namespace {

// A mesh file draws in its own colours (facing the camera after the turn into our space); one
// that cannot be read stands in as a magenta checker, and says so once.
TEST_F(RenderPicture, MeshFilesDrawAndAMissingOneStandsIn) {
    Load(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -6],
         "components": [{"type": "Camera", "backgroundColor": [0, 0, 0, 1]}]},
        {"name": "Sun", "rotation": [10, 10, 0], "components": [{"type": "Light", "lightType": "Directional"}]},
        {"name": "Square", "position": [2.2, 0, 0], "scale": [0.5, 0.5, 0.5],
         "components": [{"type": "MeshRenderer", "mesh": "meshes/red_square.gltf"}]},
        {"name": "Lost", "position": [-2.2, 0, 0], "scale": [2, 2, 2],
         "components": [{"type": "MeshRenderer", "mesh": "meshes/lost.gltf"}]}]})");
    const Picture p = Take();
    const Camera* cam = Camera::Main();
    auto around = [&](Vec3 world, int r) {
        const Vec3 sp = cam->WorldToScreenPoint(world);
        const int x = static_cast<int>(sp.x * kW / Screen::Width()),
                  y = kH - static_cast<int>(sp.y * kH / Screen::Height());
        return Mean(p, x - r, y - r, x + r, y + r);
    };
    const Color square = around({2.2f, 0, 0}, 6);
    EXPECT_GT(square.r, 0.5f);
    EXPECT_LT(square.g, 0.2f);
    const Color lost = around({-2.2f, 0, -1}, 12);
    EXPECT_GT(lost.r - lost.g, 0.15f) << "magenta";
    EXPECT_GT(lost.b - lost.g, 0.15f);
    int said = 0;
    for (const std::string& l : Logs()) said += l.find("meshes/lost.gltf") != std::string::npos;
    EXPECT_EQ(said, 1);
    Take();
    said = 0;
    for (const std::string& l : Logs()) said += l.find("meshes/lost.gltf") != std::string::npos;
    EXPECT_EQ(said, 1) << "once, not every frame";
}

}  // namespace
}  // namespace hp::test
