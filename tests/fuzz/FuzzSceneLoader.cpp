// Scene files as they come: whatever the bytes, loading ends in a built scene or one SceneError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/Engine.h"
#include "host/scene/SceneLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: at exit, other statics its scene still refers to may already be gone.
    static hp::Engine* engine = [] {
        hp::EngineOptions o;
        o.contentDir = HP_CONTENT_DIR;
        return new hp::Engine(o);
    }();
    try {
        engine->Rt().LoadSceneFromText("fuzz", std::string(reinterpret_cast<const char*>(data), size),
                                       "fuzz.json");
    } catch (const hp::SceneError&) {}
    return 0;
}
