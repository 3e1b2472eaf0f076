#pragma once
// Textures by name from content/textures (PNG through stb_image). A missing or unreadable one
// is drawn as a magenta checker, with one log line the first time it is asked for.

#include <string>
#include <string_view>
#include <unordered_map>

#include "host/render/gl/GlApi.h"

namespace hp::gl {

struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
};

class TextureLibrary {
public:
    explicit TextureLibrary(std::string folder) : _folder(std::move(folder)) {}
    ~TextureLibrary();
    const GpuTexture& Get(std::string_view name);
    const GpuTexture& White();
    // What stands in for something that cannot be read: a magenta checker.
    const GpuTexture& Checker();
    // A texture whose pixels the engine changes (a render texture showing a video): uploaded
    // again only when `version` moves on. Forget it with Drop when its owner goes.
    const GpuTexture& Dynamic(const void* key, int width, int height, const unsigned char* rgba,
                              uint32_t version);
    void Drop(const void* key);
    // An RGBA8 image made in memory (the font atlas).
    static GpuTexture Make(int width, int height, const unsigned char* rgba, bool mipmaps);

private:
    std::string _folder;
    std::unordered_map<std::string, GpuTexture> _loaded;
    struct DynamicTexture {
        GpuTexture tex;
        uint32_t version = 0;
    };
    std::unordered_map<const void*, DynamicTexture> _dynamic;
    GpuTexture _white, _checker;
};

}  // namespace hp::gl
