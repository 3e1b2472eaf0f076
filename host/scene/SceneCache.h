#pragma once
// Scenes read and checked in an earlier run, kept in a file of the cache folder
// (scene-<key>.bin), so that a new process builds its first scene without parsing JSON and
// making blueprints again. A file holds one scene's blueprints with what its reading depended
// on: the bytes of the scene and of every prefab it includes (sizes and hashes), the layer names
// it resolved, and the build of the program that wrote it. It is used only while all of these
// still match; a damaged file, or one of another build, is a miss with one log line, and is
// written again after the scene is read.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/scene/ContentCache.h"

namespace hp {

struct ParsedScene;

class SceneCache {
public:
    // Where the files go; empty turns the cache off (the tests' default).
    static void SetFolder(std::filesystem::path folder);
    static std::filesystem::path FileOf(const std::string& sceneFile);

    // The scene `sceneFile` (whose bytes are `text`) as an earlier run read it, when every file it
    // was read from is unchanged and `layersGood` accepts its layer names; null otherwise.
    // `checkAgain` says whether its dry build must run again: an asset it opened has changed
    // since, or that build wrote to the log (what it said is said again, in its place).
    static std::shared_ptr<ParsedScene> Find(const std::string& sceneFile, std::string_view text,
                                             const std::function<bool(const ContentStamps&)>& layersGood,
                                             ContentStamps& stamps, bool& checkAgain);
    // Keeps a scene read and checked from the files in `stamps` (the scene's own first); `quiet`
    // when its dry build logged nothing.
    static void Store(const ParsedScene& scene, const ContentStamps& stamps, bool quiet);

    // The serialised form, and back: null when the bytes are not a whole scene of this build.
    static std::vector<unsigned char> Serialise(const ParsedScene& scene, const ContentStamps& stamps,
                                                bool quiet);
    static std::shared_ptr<ParsedScene> Deserialise(const std::vector<unsigned char>& bytes,
                                                    ContentStamps& stamps, bool& quiet);

    // What a run found, for tests: hits, and of them those whose dry build ran again.
    struct Counts {
        int hits = 0, checked = 0, misses = 0, damaged = 0, writes = 0;
    };
    static Counts& Stats();
};

}  // namespace hp
