/*
 * Turns texture names and raw RGBA pixels into GL textures, and owns their ids until the library
 * is destroyed. New textures go through Make; named files are then cached by Get, changing images
 * are kept per key by Dynamic until Drop, and the white and checker textures are built on first
 * use. Creating, updating and deleting them all need the GL context current, so the library must
 * be destroyed before its context.
 */
#include "host/render/gl/GlTextures.h"

#include <stb_image.h>

#include <filesystem>
#include <vector>

#include "platform/Device.h"

namespace hp::gl {

TextureLibrary::~TextureLibrary() {
    // Names that failed to load hold copies of the checker's id. They are skipped here so that the
    // shared id is deleted once, below.
    for (auto& [name, t] : _loaded)
        if (t.id && t.id != _checker.id) glDeleteTextures(1, &t.id);
    for (auto& [key, d] : _dynamic) glDeleteTextures(1, &d.tex.id);
    if (_white.id) glDeleteTextures(1, &_white.id);
    if (_checker.id) glDeleteTextures(1, &_checker.id);
}

GpuTexture TextureLibrary::Make(int width, int height, const unsigned char* rgba, bool mipmaps) {
    GpuTexture t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Mipmapped images repeat, so coordinates past 1 tile them; the others clamp, which keeps
    // linear filtering from blending in the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mipmaps ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mipmaps ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    return t;
}

const GpuTexture& TextureLibrary::Dynamic(const void* key, int width, int height, const unsigned char* rgba,
                                          uint32_t version) {
    DynamicTexture& d = _dynamic[key];
    // A new key starts with id 0 and so lands here. A changed size needs new storage, and then the
    // id changes too, so callers should not keep an old one.
    if (!d.tex.id || d.tex.width != width || d.tex.height != height) {
        if (d.tex.id) glDeleteTextures(1, &d.tex.id);
        d.tex = Make(width, height, rgba, false);
        d.version = version;
    } else if (d.version != version) {
        glBindTexture(GL_TEXTURE_2D, d.tex.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        d.version = version;
    }
    return d.tex;
}

void TextureLibrary::Drop(const void* key) {
    auto it = _dynamic.find(key);
    if (it == _dynamic.end()) return;
    glDeleteTextures(1, &it->second.tex.id);
    _dynamic.erase(it);
}

const GpuTexture& TextureLibrary::White() {
    if (!_white.id) {
        const unsigned char px[4] = {255, 255, 255, 255};
        _white = Make(1, 1, px, false);
    }
    return _white;
}

const GpuTexture& TextureLibrary::Checker() {
    if (!_checker.id) {
        std::vector<unsigned char> px(size_t{64} * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Squares are 8 texels wide: x=8, y=0 gives 1+0, odd and dark; x=8, y=8 gives 1+1,
                // even and magenta.
                const bool on = ((x / 8) + (y / 8)) % 2 == 0;
                unsigned char* p = &px[(static_cast<size_t>(y) * 64 + x) * 4];
                p[0] = on ? 255 : 30;
                p[1] = on ? 0 : 30;
                p[2] = on ? 255 : 30;
                p[3] = 255;
            }
        _checker = Make(64, 64, px.data(), true);
        // Relies on Make leaving the new texture bound.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return _checker;
}

const GpuTexture& TextureLibrary::Get(std::string_view name) {
    if (name.empty()) return White();
    std::string key(name);
    if (auto it = _loaded.find(key); it != _loaded.end()) return it->second;
    std::filesystem::path file = std::filesystem::path(_folder) / key;
    // The cache key stays as asked, so "brick" and "brick.png" load the same file as two textures.
    // "wall.v2" already counts as having an extension and gets no ".png".
    if (!file.has_extension()) file += ".png";
    int w = 0, h = 0, n = 0;
    unsigned char* data = nullptr;
    // Names are content of the scene: only plain names inside the textures folder are read.
    if (key.find("..") == std::string::npos) data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    if (!data) {
        Debug::LogWarning("texture " + key + ": " +
                          (stbi_failure_reason() ? stbi_failure_reason() : "not found") + " (" +
                          file.string() + "); drawn as a checker");
        return _loaded[key] = Checker();
    }
    GpuTexture t = Make(w, h, data, true);
    stbi_image_free(data);
    return _loaded[key] = t;
}

}  // namespace hp::gl
