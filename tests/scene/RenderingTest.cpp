// Cameras and their projections, the main camera, lights, materials and renderers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/scene/SceneLoader.h"
#include "platform/Rendering.h"
#include "support/MathExpect.h"
#include "support/SceneFixture.h"
#include "unit/TempDir.h"

namespace hp::test {
namespace {

// Loads small scenes from JSON text and checks the numbers and objects that come out, without
// drawing a picture. Cam wraps one camera's text into a scene, and the projection tests then take
// points between world, viewport and screen space and compare them with values worked out by hand.
// Those values count on a screen of 1280 by 720, which is shared state, so the fixture sets it
// around each test. The material tests use a derived fixture that writes its own content folder,
// because they change a material file while the test runs.
class RenderingTest : public SceneFixture {
protected:
    void SetUp() override {
        Screen::SetResolution(1280, 720);
        SceneFixture::SetUp();
    }
    void TearDown() override {
        SceneFixture::TearDown();
        // PerspectiveProjectionOfKnownPoints leaves the screen at 720 by 720, and that size would
        // carry over into whatever test runs next in the process.
        Screen::SetResolution(1280, 720);
    }
    // The text is spliced into the object after its name and tag, so it must be bare members such
    // as "components": [...], without outer braces or a comma at either end. The camera belongs to
    // the loaded scene, so the pointer is good only as long as that scene's object.
    Camera* Cam(const std::string& json) {
        Load(R"({"objects": [{"name": "Cam", "tag": "MainCamera", )" + json + "}]}");
        return Obj("/Cam")->GetComponent<Camera>();
    }
};

TEST_F(RenderingTest, PerspectiveProjectionOfKnownPoints) {
    Camera* cam = Cam(R"("components": [{"type": "Camera", "fieldOfView": 90}])");
    const float aspect = 1280.0f / 720.0f;
    // With a 90 degree vertical view, the top edge at depth 10 is 10 up; the right edge 10·aspect across.
    ExpectNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10}, 1e-6f);
    ExpectNear(cam->WorldToViewportPoint({0, 10, 10}), {0.5f, 1, 10}, 1e-5f);
    // At depth 10 the view reaches 10 · 1.78 = 17.8 to the side and 10 down, so this is the bottom
    // left corner: viewport (0, 0) lies there, not at the top.
    ExpectNear(cam->WorldToViewportPoint({-10 * aspect, -10, 10}), {0, 0, 10}, 1e-5f);
    ExpectNear(cam->WorldToViewportPoint({5 * aspect, 0, 10}), {0.75f, 0.5f, 10}, 1e-5f);
    // Viewport (0.5, 1) times 1280 by 720 gives (640, 720): screen y grows upwards too, and the
    // depth passes through unscaled.
    ExpectNear(cam->WorldToScreenPoint({0, 10, 10}), {640, 720, 10}, 1e-3f);
    ExpectNear(cam->WorldToScreenPoint({-10 * aspect, -10, 10}), {0, 0, 10}, 1e-3f);
    // Behind the camera: negative depth and the point mirrored through the centre.
    Vec3 behind = cam->WorldToViewportPoint({5 * aspect, 5, -10});
    EXPECT_FLOAT_EQ(behind.z, -10);
    // Dividing by the negative depth flips the sign: 5 / -10 is half of the way to the opposite
    // edge, so 0.5 - 0.25 = 0.25 on both axes.
    EXPECT_NEAR(behind.x, 0.25f, 1e-5f);
    EXPECT_NEAR(behind.y, 0.25f, 1e-5f);
    // A narrower screen keeps the vertical view and narrows the horizontal one.
    Screen::SetResolution(720, 720);
    ExpectNear(cam->WorldToViewportPoint({10, 10, 10}), {1, 1, 10}, 1e-5f);
}

TEST_F(RenderingTest, TurnedCameraRoundTripsAndItsRaysPassThroughThePoints) {
    Camera* cam = Cam(R"("position": [3, 4, -5], "rotation": [30, -40, 10],
                         "components": [{"type": "Camera", "fieldOfView": 55, "nearClipPlane": 0.5}])");
    const SceneObject& o = *cam->Object();
    // Straight ahead is the centre; a positive x angle looks down, so a level point ahead lies above it.
    ExpectNear(cam->WorldToViewportPoint(o.Position() + o.Forward() * 7), {0.5f, 0.5f, 7}, 1e-5f);
    EXPECT_LT(o.Forward().y, 0);
    const Vec3 points[] = {{0, 0, 0}, {10, -2, 8}, {-4, 9, 20}, {3.5f, 4, 30}, {-20, 0, -5}};
    for (Vec3 p : points) {
        const Vec3 v = cam->WorldToViewportPoint(p);
        // A depth of zero or less is not in front of the camera, and a ray through the screen
        // cannot reach such a point.
        if (v.z <= 0) continue;
        ExpectNear(cam->ViewportToWorldPoint(v), p, 1e-3f, "viewport round trip");
        const Vec3 s = cam->WorldToScreenPoint(p);
        ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f, "screen round trip");
        ExpectNear(cam->ViewportToScreenPoint(v), s, 1e-3f);
        const Ray r = cam->ScreenPointToRay(s);
        // The distance along the ray to the spot nearest p. Walking it lands on p only if the ray
        // really passes through p, and the sum needs a direction of length one, which is checked
        // below.
        const float d = Vec3::Dot(p - r.origin, r.direction);
        ExpectNear(r.GetPoint(d), p, 1e-3f, "ray through the screen point");
        EXPECT_NEAR(r.direction.Magnitude(), 1.0f, 1e-5f);
    }
    const Ray centre = cam->ScreenPointToRay(Vec2{640, 360});
    ExpectNear(centre.direction, o.Forward(), 1e-5f);
    // The ray begins at the scene's nearClipPlane of 0.5, not at the camera's own position.
    ExpectNear(centre.origin, o.Position() + o.Forward() * 0.5f, 1e-5f, "from the near plane");
}

TEST_F(RenderingTest, OrthographicAndPartialScreenCameras) {
    Camera* cam = Cam(R"("position": [0, 50, 0], "rotation": [90, 0, 0],
        "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 10,
                        "rect": [0.5, 0, 0.5, 0.5]}])");
    // Looking straight down: world x is screen right, world z is screen up.
    const float aspect = (640.0f) / 360.0f;
    // The rectangle covers the right half and the lower half, so the camera has 640 by 360 pixels
    // and its aspect comes from those, not from the whole screen.
    EXPECT_FLOAT_EQ(cam->Aspect(), aspect);
    // orthographicSize is half of the view's height, so z = 10 is the top edge. The depth is the
    // 50 units down to the ground and does not shrink the offset.
    ExpectNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 1, 50}, 1e-4f);
    ExpectNear(cam->WorldToViewportPoint({10 * aspect, 0, 0}), {1, 0.5f, 50}, 1e-4f);
    // The rectangle starts at pixel (640, 0), so its middle is 640 + 320 = 960 across and 0 + 180
    // = 180 up.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {960, 180, 50}, 1e-2f, "the centre of its quarter");
    const Ray r = cam->ScreenPointToRay(Vec2{960, 360});
    ExpectNear(r.direction, {0, -1, 0}, 1e-5f);
    // Pixel (960, 360) is the middle of the rectangle's top edge, hence z = 10. Orthographic rays
    // are parallel and start at their own offset, here 0.3 below the camera, the near plane when
    // the scene gives none.
    ExpectNear(r.origin, {0, 50 - 0.3f, 10}, 1e-3f);
}

TEST_F(RenderingTest, MainCameraIsTheFirstEnabledTaggedOne) {
    Load(R"({"objects": [
        {"name": "Map", "components": [{"type": "Camera"}]},
        {"name": "A", "tag": "MainCamera", "components": [{"type": "Camera", "enabled": false}]},
        {"name": "B", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "C", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})");
    ASSERT_NE(Camera::Main(), nullptr);
    // Map has no tag and A is disabled, so B is the first that counts.
    EXPECT_EQ(Camera::Main()->Object()->Name(), "B");
    Obj("/B")->SetActive(false);
    EXPECT_EQ(Camera::Main()->Object()->Name(), "C");
    Obj("/A")->GetComponent<Camera>()->SetEnabled(true);
    // A comes before C in the scene and takes over as soon as it is enabled; the answer follows
    // the current state rather than the last camera found.
    EXPECT_EQ(Camera::Main()->Object()->Name(), "A");
    Scene::DestroyImmediate(Obj("/A"));
    Scene::DestroyImmediate(Obj("/C"));
    EXPECT_EQ(Camera::Main(), nullptr);
    // Map and the inactive B are left: All also counts cameras that Main passes over.
    EXPECT_EQ(Camera::All().size(), 2u);
}

TEST_F(RenderingTest, LightsAndInlineMaterialsFromTheScene) {
    Load(R"({"objects": [{"name": "Car", "components": [
        {"type": "Light", "lightType": "Spot", "range": 2.3, "color": [0, 0, 1], "intensity": 3},
        {"type": "MeshRenderer", "mesh": "cube", "materials": [
          {"name": "Red lamp", "colors": {"_EmissionColor": [2, 0, 0, 2]}, "keywords": ["_EMISSION"]},
          {"color": [0, 0, 1]}]}]}]})");
    auto* light = Obj("/Car")->GetComponent<Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->range, 2.3f);
    EXPECT_EQ(light->color, Color::Blue());
    auto* r = Obj("/Car")->GetComponent<Renderer>();
    ASSERT_EQ(r->SharedMaterials().size(), 2u);
    // Colour channels above 1 are kept as they are, not clamped, so a lamp can glow brighter than
    // white.
    EXPECT_EQ(r->SharedMaterials()[0]->GetColor("_EmissionColor"), (Color{2, 0, 0, 2}));
    EXPECT_TRUE(r->SharedMaterials()[0]->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(r->SharedMaterials()[1]->color(), Color::Blue());
    EXPECT_EQ(r->SharedMaterials()[1]->GetColor("_EmissionColor"), Color::Clear()) << "never set";
}

// A content folder of its own, with one shared material.
class MaterialFileTest : public RenderingTest {
protected:
    // Runs before SetUp, so the options already name this folder when the base fixture sets up.
    // _content is a member and therefore exists before this body starts.
    MaterialFileTest() {
        std::filesystem::create_directories(_content.Path() / "materials");
        TempDir::Write(_content / "materials/Lamp.json", R"({"colors": {"_EmissionColor": [0, 0, 0, 1]}})");
        _options.contentDir = _content.Path().string();
    }
    TempDir _content;
};

TEST_F(MaterialFileTest, RendererCopiesSharedMaterialsBeforeTheyChange) {
    Load(R"({"objects": [
        {"name": "A", "components": [{"type": "MeshRenderer", "materials": ["Lamp", "Lamp"]}]},
        {"name": "B", "components": [{"type": "MeshRenderer", "materials": ["Lamp"]}]}]})");
    auto* a = Obj("/A")->GetComponent<Renderer>();
    auto* b = Obj("/B")->GetComponent<Renderer>();
    ASSERT_EQ(a->SharedMaterials()[0], b->SharedMaterials()[0]) << "one material by name";
    // Materials gives the renderer its own copy of each slot, while SharedMaterials hands out the
    // instance that B uses as well. A script that wants to change one object's look must go
    // through Materials.
    auto mats = a->Materials();
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_NE(mats[0], mats[1]) << "each slot its own copy";
    EXPECT_EQ(mats[0]->Name(), "Lamp (Instance)");
    EXPECT_EQ(a->Materials()[0], mats[0]) << "copies are made once";
    mats[0]->SetColor("_EmissionColor", {2, 0, 0, 2});
    mats[0]->EnableKeyword("_EMISSION");
    mats[0]->EnableKeyword("_EMISSION");
    EXPECT_EQ(mats[0]->Keywords().size(), 1u);
    EXPECT_EQ(b->SharedMaterials()[0]->GetColor("_EmissionColor"), Color::Black())
        << "the shared one is untouched";
    EXPECT_FALSE(b->SharedMaterials()[0]->IsKeywordEnabled("_EMISSION"));
    // What is drawn must be the copies once they exist, or a script's change would not be seen.
    EXPECT_EQ(a->DrawMaterials()[0], mats[0]);
    mats[0]->DisableKeyword("_EMISSION");
    EXPECT_FALSE(mats[0]->IsKeywordEnabled("_EMISSION"));
    // Replaces the whole list, so the renderer goes from two slots to one.
    a->SetMaterials({mats[1]});
    EXPECT_EQ(a->Materials().size(), 1u);

    // One unknown name fails the load, and the message must lead to the exact entry: index 1 is
    // "Chrome", the second of the two.
    try {
        Rt().LoadSceneFromText("bad", R"({"objects": [{"name": "A", "components": [
            {"type": "MeshRenderer", "materials": ["Lamp", "Chrome"]}]}]})",
                               "bad.json");
        ADD_FAILURE();
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "bad.json: /objects/0/components/0/materials/1: expected the name of a "
                      "material in"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("(no file Chrome.json)"), std::string::npos) << e.what();
    }
}

TEST_F(MaterialFileTest, ALoadAfterTheLastHolderReadsTheFileNotWhatAScriptChanged) {
    auto m = Material::Load("Lamp");
    ASSERT_NE(m, nullptr);
    m->SetColor("_EmissionColor", {1, 1, 1, 1});
    m->EnableKeyword("_EMISSION");
    // Drops the only holder. If the loader itself kept the material alive, the next Load would
    // return the instance changed above instead of the file's values.
    m.reset();
    auto again = Material::Load("Lamp");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetColor("_EmissionColor"), Color::Black());
    EXPECT_FALSE(again->IsKeywordEnabled("_EMISSION"));
    // An edit of the same size: the shared instance while held, the new values after.
    TempDir::Write(_content / "materials/Lamp.json", R"({"colors": {"_EmissionColor": [0, 0, 1, 1]}})");
    // The new text is exactly as long as the first, so noticing the edit cannot rest on the file's
    // size.
    EXPECT_EQ(Material::Load("Lamp"), again);
    again.reset();
    auto edited = Material::Load("Lamp");
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->GetColor("_EmissionColor"), (Color{0, 0, 1, 1}));
    // Must come before the next Load, which would otherwise return the held instance and not read
    // the broken file.
    edited.reset();
    // One closing brace is left out, so this is not valid JSON.
    TempDir::Write(_content / "materials/Lamp.json", R"({"colors": {"_EmissionColor": [0, 0, 1, 1]})");
    std::string error;
    EXPECT_EQ(Material::Load("Lamp", &error), nullptr);
    EXPECT_NE(error.find("Lamp.json at"), std::string::npos) << error;
}

TEST_F(RenderingTest, LineRendererPoints) {
    Load(
        R"({"objects": [{"name": "Gun", "components": [{"type": "LineRenderer", "positions": [[0, 0, 0], [0, 0, 5]],
                                                          "startWidth": 0.05}]}]})");
    auto* line = Obj("/Gun")->GetComponent<LineRenderer>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->PositionCount(), 2);
    line->SetPosition(1, {1, 2, 3});
    // The line has points 0 and 1 only. A write past them must leave nothing to read back, and a
    // read past them gives the zero vector instead of failing.
    line->SetPosition(7, {9, 9, 9});
    EXPECT_EQ(line->GetPosition(1), (Vec3{1, 2, 3}));
    EXPECT_EQ(line->GetPosition(7), (Vec3{}));
    EXPECT_NE(dynamic_cast<Renderer*>(line), nullptr);
}

}  // namespace
}  // namespace hp::test
