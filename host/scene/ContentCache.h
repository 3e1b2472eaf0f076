#pragma once
// Scenes and prefabs read and checked by any scene loader of the process, kept with what their
// reading depended on (the bytes of every file read, the layer names resolved), so that a new
// loader (a new engine in the same process: tests, benchmarks, a restarted run) finds them again
// instead of reading the same files once more. An entry is used only while every file it was read
// from still has the same bytes and every layer name still means the same layer.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hp {

struct ObjectBlueprint;
struct ParsedScene;

// What a reading depended on.
struct ContentStamps {
    struct File {
        std::string path;
        uint64_t hash = 0;
        uint64_t size = 0;
    };
    std::vector<File> files;
    std::vector<std::pair<std::string, int>> layers;  // name → the layer it resolved to
    // Files a dry build's field reads opened (materials, sounds), known by size and time, so that
    // large ones are not read to tell; only the cache folder's copies of a scene keep them.
    struct Asset {
        std::string path;
        uint64_t size = 0;
        int64_t time = -1;  // nanoseconds of its last change; -1 when there was no such file
        bool operator==(const Asset&) const = default;
    };
    std::vector<Asset> assets;

    void AddFile(std::string path, std::string_view text);
    void Add(const ContentStamps& other);
};

class ContentCache {
public:
    static ContentCache& Shared();

    // Reads a whole file; false when it cannot be read.
    static bool ReadFile(const std::string& path, std::string& text);

    // The entry for `path` read from `text`, when it is still good (see `stillGood`); null otherwise.
    // `stamps` receives the entry's stamps on a find.
    template <class Check>
    std::shared_ptr<const ObjectBlueprint> FindPrefab(const std::string& path, std::string_view text,
                                                      Check&& stillGood, ContentStamps& stamps) {
        return Find(_prefabs, path, text, stillGood, stamps);
    }
    template <class Check>
    std::shared_ptr<const ParsedScene> FindScene(const std::string& path, std::string_view text,
                                                 Check&& stillGood, ContentStamps& stamps) {
        return Find(_scenes, path, text, stillGood, stamps);
    }
    void KeepPrefab(const std::string& path, std::shared_ptr<const ObjectBlueprint> bp, ContentStamps stamps);
    void KeepScene(const std::string& path, std::shared_ptr<const ParsedScene> s, ContentStamps stamps);

    // Drops every entry (benchmarks measure a first read with it).
    void Clear();

    // Whether the files other than the first (the one whose text the caller holds) still have
    // the bytes they were stamped with.
    static bool OtherFilesUnchanged(const ContentStamps& stamps);

    // While one lives, the asset files that field reads on this thread open are noted in `into`.
    class AssetRecorder {
    public:
        explicit AssetRecorder(std::vector<ContentStamps::Asset>& into);
        ~AssetRecorder();
        AssetRecorder(const AssetRecorder&) = delete;
        AssetRecorder& operator=(const AssetRecorder&) = delete;

    private:
        std::vector<ContentStamps::Asset>* _outer;
    };
    // Called by the loaders of assets a scene's fields name.
    static void NoteAsset(const std::string& path);
    static ContentStamps::Asset StatAsset(const std::string& path);
    static bool AssetsUnchanged(const std::vector<ContentStamps::Asset>& assets);

private:
    template <class T>
    struct Entry {
        std::shared_ptr<const T> value;
        ContentStamps stamps;  // files[0] is the entry's own file
    };
    template <class T>
    using Map = std::unordered_map<std::string, Entry<T>>;

    template <class T, class Check>
    std::shared_ptr<const T> Find(Map<T>& map, const std::string& path, std::string_view text,
                                  Check& stillGood, ContentStamps& stamps) {
        std::lock_guard lock(_mutex);
        auto it = map.find(path);
        if (it == map.end()) return nullptr;
        const ContentStamps& s = it->second.stamps;
        if (s.files.empty() || s.files[0].size != text.size() ||
            s.files[0].hash != std::hash<std::string_view>{}(text) || !OtherFilesUnchanged(s) ||
            !stillGood(s)) {
            map.erase(it);
            return nullptr;
        }
        stamps = s;
        return it->second.value;
    }

    std::mutex _mutex;
    Map<ObjectBlueprint> _prefabs;
    Map<ParsedScene> _scenes;
};

}  // namespace hp
