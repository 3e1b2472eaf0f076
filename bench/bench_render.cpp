// Drawing the town and the cover range at 1280 x 720 on an offscreen GL context: the time of a
// whole frame (game step and drawing, finished on the GPU), draw calls and triangles a frame.
#include <benchmark/benchmark.h>

#include "host/Engine.h"
#include "host/render/RenderSystem.h"
#include "host/render/gl/GlApi.h"
#include "host/render/gl/GlRenderBackend.h"
#include "platform/Rendering.h"

namespace {

void DrawScene(benchmark::State& state, const char* scene) {
    std::string why;
    auto ctx = hp::gl::CreateOffscreenContext(1280, 720, &why);
    if (!ctx) {
        state.SkipWithError(("no offscreen GL context: " + why).c_str());
        return;
    }
    hp::EngineOptions opts;
    opts.contentDir = HP_CONTENT_DIR;
    hp::Engine engine(opts);
    hp::gl::GlRenderOptions ro;
    ro.contentDir = HP_CONTENT_DIR;
    auto backend = std::make_unique<hp::gl::GlRenderBackend>(std::move(ctx), ro);
    hp::gl::GlRenderBackend* gl = backend.get();
    engine.Rt().GetSystem<hp::RenderSystem>()->SetBackend(std::move(backend));
    engine.Rt().LoadSceneNow(scene);
    engine.Rt().RunFrames(30);  // settle: textures loaded, characters placed
    for (auto _ : state) {
        engine.Rt().Frame();
        glFinish();
    }
    state.counters["draw_calls"] = gl->Stats().drawCalls;
    state.counters["triangles"] = static_cast<double>(gl->Stats().triangles);
    hp::Screen::SetResolution(1280, 720);
}

void BM_DrawTown(benchmark::State& s) { DrawScene(s, "town"); }
void BM_DrawCoverRange(benchmark::State& s) { DrawScene(s, "cover_range"); }
BENCHMARK(BM_DrawTown)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DrawCoverRange)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
