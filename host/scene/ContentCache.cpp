/*
 * Stores parsed scenes and prefabs under their paths, together with stamps that tell whether they
 * are still current. Callers read text with ReadFile and pass it to a find; after a miss they hand
 * over a new result and its ContentStamps through KeepPrefab or KeepScene. One mutex guards both
 * maps, while asset recording goes through a thread-local pointer and takes no lock.
 */
#include "host/scene/ContentCache.h"

#include <sys/stat.h>

#include <cstdio>

#include "host/scene/SceneLoader.h"

namespace hp {

void ContentStamps::AddFile(std::string path, std::string_view text) {
    files.push_back({std::move(path), std::hash<std::string_view>{}(text), text.size()});
}

void ContentStamps::Add(const ContentStamps& other) {
    files.insert(files.end(), other.files.begin(), other.files.end());
    layers.insert(layers.end(), other.layers.begin(), other.layers.end());
    assets.insert(assets.end(), other.assets.begin(), other.assets.end());
}

ContentCache& ContentCache::Shared() {
    // Never destroyed: freeing every scene read, one blueprint at a time, would be the last
    // thing a process does, for nothing.
    static auto* c = new ContentCache;
    return *c;
}

bool ContentCache::ReadFile(const std::string& path, std::string& text) {
    // Binary mode keeps the bytes as stored, which the sizes and hashes compared later depend on.
    // A failed open leaves `text` untouched; a failed read leaves what came before it.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    text.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

namespace {
thread_local std::vector<ContentStamps::Asset>* t_assets = nullptr;
}  // namespace

// Recorders nest: the innermost one receives the notes, and its destructor gives the thread back
// to the one around it.
ContentCache::AssetRecorder::AssetRecorder(std::vector<ContentStamps::Asset>& into) : _outer(t_assets) {
    t_assets = &into;
}

ContentCache::AssetRecorder::~AssetRecorder() { t_assets = _outer; }

void ContentCache::NoteAsset(const std::string& path) {
    if (!t_assets) return;
    // A material that many renderers name is one asset to check.
    for (auto& a : *t_assets)
        if (a.path == path) return;
    t_assets->push_back(StatAsset(path));
}

ContentStamps::Asset ContentCache::StatAsset(const std::string& path) {
    ContentStamps::Asset a{path};
    // A missing file keeps size 0 and time -1, so it compares equal while it stays missing and
    // differs once it appears.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        a.size = static_cast<uint64_t>(st.st_size);
        a.time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return a;
}

bool ContentCache::AssetsUnchanged(const std::vector<ContentStamps::Asset>& assets) {
    for (auto& a : assets)
        if (StatAsset(a.path) != a) return false;
    return true;
}

bool ContentCache::OtherFilesUnchanged(const ContentStamps& stamps) {
    std::string text;
    // Starts at 1 because Find has already compared files[0] with the caller's text.
    for (size_t i = 1; i < stamps.files.size(); ++i) {
        const auto& f = stamps.files[i];
        if (!ReadFile(f.path, text) || text.size() != f.size || std::hash<std::string_view>{}(text) != f.hash)
            return false;
    }
    return true;
}

void ContentCache::KeepPrefab(const std::string& path, std::shared_ptr<const ObjectBlueprint> bp,
                              ContentStamps stamps) {
    std::lock_guard lock(_mutex);
    _prefabs[path] = {std::move(bp), std::move(stamps)};
}

void ContentCache::KeepScene(const std::string& path, std::shared_ptr<const ParsedScene> s,
                             ContentStamps stamps) {
    std::lock_guard lock(_mutex);
    _scenes[path] = {std::move(s), std::move(stamps)};
}

void ContentCache::Clear() {
    std::lock_guard lock(_mutex);
    _prefabs.clear();
    _scenes.clear();
}

}  // namespace hp
