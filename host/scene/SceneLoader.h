#pragma once
// Scene and prefab files (JSON): parsing, checking and building object trees.
// See docs/scene-format.md for the format.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/scene/ContentCache.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"

namespace hp {

class Runtime;

// Bad content: one line naming the file, the JSON path and what was expected.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ComponentBlueprint {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    std::string jsonPath;
    struct Value {
        const FieldInfo* field;
        FieldValue value;  // references hold their path in `text` until built
        std::string jsonPath;
    };
    std::vector<Value> values;
};

struct ObjectBlueprint {
    std::string file;
    std::string jsonPath;
    std::string name = "Object";
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    bool survivesLoad = false;
    Vec3 position{};
    Quat rotation{};
    Vec3 scale{1, 1, 1};
    std::vector<ComponentBlueprint> components;
    std::vector<std::shared_ptr<ObjectBlueprint>> children;
    bool fromPrefab = false;  // absolute references are checked when built into a scene
};

struct ParsedScene {
    std::string name;
    std::string file;
    std::vector<std::shared_ptr<ObjectBlueprint>> roots;
};

class SceneLoader {
public:
    explicit SceneLoader(Runtime& rt) : _rt(rt) {}

    // Names are plain file names in the content folder: no separators, no "..".
    static bool ValidName(std::string_view name);
    bool Exists(std::string_view name) const;

    // A scene file read and checked; a file this process has read before with the same bytes (and
    // the same bytes in every prefab it includes) is not read again.
    std::shared_ptr<const ParsedScene> ParseScene(const std::string& name);
    std::shared_ptr<ParsedScene> ParseSceneText(const std::string& json, const std::string& fileLabel);
    void Build(const ParsedScene& scene);

    SceneObject* Copy(const SceneObject& original, SceneObject* parent, const Vec3* pos, const Quat* rot);
    SceneObject* InstantiatePrefab(std::string_view name, SceneObject* parent, const Vec3* pos,
                                   const Quat* rot);
    std::shared_ptr<const ObjectBlueprint> Prefab(std::string_view name, const std::string& fromFile,
                                                  const std::string& fromPath);

    // Layer names in scene files; the physics service installs the real table.
    static void SetLayerResolver(std::function<int(std::string_view)> f);

private:
    struct BuildContext;
    std::shared_ptr<ObjectBlueprint> ParseObject(const void* json, const std::string& file,
                                                 const std::string& path);
    // Children of an object; on a prefab instance, an entry named like a prefab child merges into it.
    void ParseChildren(const void* json, const std::string& file, const std::string& path,
                       ObjectBlueprint& bp);
    SceneObject* BuildTree(const ObjectBlueprint& bp, SceneObject* parent, BuildContext& ctx);
    void ApplyFields(BuildContext& ctx);
    // Refuses a component whose type's declared needs are not met; tags are looked up under
    // `sceneRoots` when given.
    void CheckWiring(BuildContext& ctx, const std::vector<SceneObject*>* sceneRoots);
    void Validate(const ParsedScene& scene);

    // Records a file read into the readings under way (the scene or prefabs that include it).
    void Stamp(const ContentStamps& stamps);

    Runtime& _rt;
    struct ReadPrefab {
        std::shared_ptr<const ObjectBlueprint> bp;
        ContentStamps stamps;
    };
    std::map<std::string, ReadPrefab, std::less<>> _prefabs;
    std::vector<ContentStamps> _stamping;        // one per scene or prefab being read, innermost last
    std::vector<std::string> _prefabsBeingRead;  // a prefab that includes itself is bad content
    // Scene files read and checked this run, by name, with the file's size and time: a reload
    // (continue, a new game, back to the menu) builds from them without reading again.
    struct ReadScene {
        std::filesystem::file_time_type time;
        uintmax_t size = 0;
        std::shared_ptr<const ParsedScene> scene;
    };
    std::map<std::string, ReadScene, std::less<>> _read;
};

}  // namespace hp
