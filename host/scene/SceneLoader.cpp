/*
 * Turns scene and prefab JSON into blueprints, and blueprints into objects with components.
 * Parsing throws SceneError at the first fault, naming the file and the JSON path. ParseScene
 * looks in the loader's own memory, the shared cache and the stored cache before it parses, and a
 * fresh parse ends with a dry build that checks fields and wiring. Building runs in a fixed order:
 * BuildTree makes the objects, ApplyFields sets values and resolves references between them, then
 * the runtime is told to activate the roots. While files are read, a stack of stamps gathers what
 * each result depends on, so cached copies can be judged later.
 */
#include "host/scene/SceneLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "host/HostAccess.h"
#include "host/device/Device.h"
#include "host/scene/CheckedJson.h"
#include "host/scene/Runtime.h"
#include "host/scene/SceneCache.h"
#include "platform/SceneScript.h"
#include "platform/WorldBound.h"

namespace hp {
namespace {

using json = nlohmann::json;

// Returns the stored function by reference, so SetLayerResolver can replace it by assignment and
// every later lookup sees the new one. Until then two names resolve, and -1 stands for an unknown
// layer.
std::function<int(std::string_view)>& LayerResolver() {
    static std::function<int(std::string_view)> f = [](std::string_view n) -> int {
        if (n == "Default") return 0;
        if (n == "Ignore Raycast") return 2;
        return -1;
    };
    return f;
}

// Messages take the form "file: path: what". An empty path means the top of the document and is
// shown as "/".
[[noreturn]] void Fail(const std::string& file, const std::string& path, const std::string& what) {
    throw SceneError(file + ": " + (path.empty() ? "/" : path) + ": " + what);
}

// "path/key" built in place: error paths and field paths are made inside loops.
std::string JoinPath(const std::string& path, std::string_view key) {
    std::string p;
    p.reserve(path.size() + 1 + key.size());
    p.append(path).append("/").append(key);
    return p;
}

// The member `key` of an object, or none.
const json* Member(const json& j, std::string_view key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Shortens a long value for an error message: over 40 bytes, the first 37 are kept and "..."
// brings it back to 40.
std::string Describe(const json& j) {
    std::string s = j.dump();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

// Converts JSON without knowing which field will receive it, so a wrong kind is not noticed here
// but when ReadField hands the value to the field. Arrays and objects are converted recursively.
FieldValue ToValue(const json& j) {
    FieldValue v;
    if (j.is_null()) {
        v.kind = FieldValue::Kind::Null;
    } else if (j.is_boolean()) {
        v.kind = FieldValue::Kind::Bool;
        v.boolean = j.get<bool>();
    } else if (j.is_number()) {
        v.kind = FieldValue::Kind::Number;
        v.number = j.get<double>();
        // Tells a whole number written as 3 from one written as 3.0: both give number 3, but
        // integral is true for the first alone.
        v.integral = j.is_number_integer();
    } else if (j.is_string()) {
        v.kind = FieldValue::Kind::String;
        v.text = j.get<std::string>();
    } else if (j.is_array()) {
        v.kind = FieldValue::Kind::Array;
        for (auto& e : j) v.items.push_back(ToValue(e));
    } else if (j.is_object()) {
        const json* ref = Member(j, "ref");
        // An object whose "ref" is a text becomes a reference, with "component" as an optional
        // second part and other keys dropped. If "ref" is missing or is not a text, the object
        // stays an ordinary one with its members.
        if (ref && ref->is_string()) {
            v.kind = FieldValue::Kind::Ref;
            v.text = ref->get<std::string>();
            const json* component = Member(j, "component");
            if (component && component->is_string()) v.componentType = component->get<std::string>();
        } else {
            v.kind = FieldValue::Kind::Object;
            for (auto& [k, e] : j.items()) v.members.push_back({k, ToValue(e)});
        }
    }
    return v;
}

// Three numbers, each within the world bound.
bool ReadVec3(const json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    // The comparison is negated so that a value which compares false with everything, such as NaN,
    // is refused too. The check is made in double before narrowing to float, and `out` is
    // untouched on failure.
    for (auto& e : j)
        if (!e.is_number() || !(std::abs(e.get<double>()) <= kWorldBound)) return false;
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

// Used on world values computed from parents. A NaN component fails its comparison and so counts
// as outside.
bool WithinBound(const Vec3& v) {
    return std::abs(v.x) <= kWorldBound && std::abs(v.y) <= kWorldBound && std::abs(v.z) <= kWorldBound;
}

// Prefabs may include prefabs; a chain deeper than this is refused rather than followed.
constexpr size_t kMaxPrefabDepth = 16;

// Parse faults carry their own path within the document, which is passed on so they read like the
// loader's other errors.
json ParseFile(const std::string& text, const std::string& file) {
    json j;
    CheckedJson::Fault fault;
    if (!CheckedJson::Parse(text, j, fault)) Fail(file, fault.path, fault.what);
    return j;
}

// Sets one field of a built component; a value of the wrong kind is bad content of `file`.
void ReadField(Component& c, const std::string& file, const ComponentBlueprint::Value& v,
               const FieldValue& val) {
    FieldError err;
    // The field may report a fault deeper inside the value. Its subPath is then appended to the
    // value's own path, and its more exact expectation replaces the field's general one.
    if (!v.field->read(c, val, err))
        Fail(file, v.jsonPath + err.subPath,
             "expected " + (err.expected.empty() ? v.field->expected : err.expected));
}

// Lets ApplyFields tell, without copying, whether a value holds a reference at any depth.
bool HasRefs(const FieldValue& v) {
    if (v.kind == FieldValue::Kind::Ref) return true;
    for (auto& i : v.items)
        if (HasRefs(i)) return true;
    for (auto& m : v.members)
        if (HasRefs(m.value)) return true;
    return false;
}

// Gathers pointers into `v` itself, so the caller can fill in each target in place. They hold only
// while `v` and its nested lists are not resized or destroyed.
void CollectRefs(FieldValue& v, std::vector<FieldValue*>& out) {
    if (v.kind == FieldValue::Kind::Ref) out.push_back(&v);
    for (auto& i : v.items) CollectRefs(i, out);
    for (auto& [k, m] : v.members) CollectRefs(m, out);
}

// Finds an object by a path from the scene's top. The caller must have checked that the path
// starts with '/'. For "/A/B/C" the root named "A" is sought and "B/C" is left to its Find.
SceneObject* FindAbsolute(const std::vector<SceneObject*>& roots, std::string_view path) {
    path.remove_prefix(1);  // leading '/'
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto* r : roots) {
        if (r->IsDestroyed() || r->Name() != first) continue;
        if (slash == std::string_view::npos) return r;
        // Root names need not be unique: if this root lacks the rest of the path, the search goes
        // on to the next root of the same name.
        if (auto* o = r->Find(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

// A copy of a prefab's root for an instance to override. Overrides change the root alone: a child
// entry merges into a new blueprint (MergeChild) and new children are added to the root's own list,
// so the children stay shared with the prefab.
std::shared_ptr<ObjectBlueprint> CloneBlueprint(const ObjectBlueprint& b) {
    return std::make_shared<ObjectBlueprint>(b);
}

// A misspelled key is an error rather than silently ignored, which would leave the author's
// setting without effect. A key added to the object format must go into this list and into the
// message below.
void CheckObjectKeys(const json& j, const std::string& file, const std::string& path) {
    static constexpr std::string_view kKeys[] = {"name",     "tag",      "layer",       "active",
                                                 "position", "rotation", "scale",       "components",
                                                 "children", "prefab",   "survivesLoad"};
    for (auto& [k, v] : j.items()) {
        bool known = false;
        for (auto key : kKeys) known |= (k == key);
        if (!known)
            Fail(file, JoinPath(path, k),
                 "unknown key, expected one of name, tag, layer, active, position, rotation, scale, "
                 "components, "
                 "children, prefab, survivesLoad");
    }
}

// A missing key leaves `out` as it was. That is how a prefab instance keeps the prefab's value and
// a plain object its default; the other Read helpers for object settings work the same way.
void ReadText(const json& j, const char* key, const std::string& file, const std::string& path,
              std::string& out) {
    const json* v = Member(j, key);
    if (!v) return;
    if (!v->is_string()) Fail(file, path + "/" + key, "expected a text, got " + Describe(*v));
    out = v->get_ref<const std::string&>();
}

void ReadFlag(const json& j, const char* key, const std::string& file, const std::string& path, bool& out) {
    const json* v = Member(j, key);
    if (!v) return;
    if (!v->is_boolean()) Fail(file, path + "/" + key, "expected true or false, got " + Describe(*v));
    out = v->get<bool>();
}

void ReadVector(const json& j, const char* key, const std::string& file, const std::string& path, Vec3& out) {
    const json* v = Member(j, key);
    if (!v) return;
    if (!ReadVec3(*v, out))
        Fail(file, path + "/" + key,
             "expected a list of 3 numbers, each from -10000 to 10000, got " + Describe(*v));
}

// A layer named rather than numbered is noted in `stamps`: the names can change in a run.
void ReadLayer(const json& j, const std::string& file, const std::string& path, int& out,
               ContentStamps* stamps) {
    const json* lp = Member(j, "layer");
    if (!lp) return;
    const json& l = *lp;
    // A number is taken as it stands and leaves no stamp, since its meaning does not depend on the
    // resolver.
    if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < 32) {
        out = l.get<int>();
        return;
    }
    if (l.is_string()) {
        const std::string& name = l.get_ref<const std::string&>();
        // A negative result means the name is unknown and falls through to the error at the end. A
        // known name is stamped with the number it gave, for LayersUnchanged to compare later.
        const int layer = LayerResolver()(name);
        if (layer >= 0) {
            out = layer;
            if (stamps) stamps->layers.emplace_back(name, layer);
            return;
        }
    }
    Fail(file, path + "/layer", "expected a layer name or a number from 0 to 31, got " + Describe(l));
}

// Whether every layer name a reading resolved still resolves the same.
bool LayersUnchanged(const ContentStamps& stamps) {
    for (auto& [name, layer] : stamps.layers)
        if (LayerResolver()(name) != layer) return false;
    return true;
}

void ReadRotation(const json& j, const std::string& file, const std::string& path, Quat& out) {
    const json* r = Member(j, "rotation");
    if (!r) return;
    Vec3 euler = out.EulerAngles();
    if (!ReadVec3(*r, euler))
        Fail(file, path + "/rotation",
             "expected a list of 3 Euler angles in degrees, each from -10000 to 10000, got " + Describe(*r));
    // The file gives Euler angles in degrees; the blueprint keeps a quaternion.
    out = Quat::Euler(euler);
}

// The object's own settings: name, tag, layer, flags and transform.
void ReadObjectSettings(const json& j, const std::string& file, const std::string& path, ObjectBlueprint& bp,
                        ContentStamps* stamps) {
    ReadText(j, "name", file, path, bp.name);
    ReadText(j, "tag", file, path, bp.tag);
    ReadFlag(j, "active", file, path, bp.active);
    ReadFlag(j, "survivesLoad", file, path, bp.survivesLoad);
    ReadLayer(j, file, path, bp.layer, stamps);
    ReadVector(j, "position", file, path, bp.position);
    ReadRotation(j, file, path, bp.rotation);
    ReadVector(j, "scale", file, path, bp.scale);
}

// On a prefab instance, the n-th component of a type overrides the prefab's n-th one; past the
// prefab's, a new component is added.
ComponentBlueprint& ComponentToSet(ObjectBlueprint& bp, const TypeInfo* type, int nth) {
    int count = 0;
    for (auto& existing : bp.components)
        if (existing.type == type && count++ == nth) return existing;
    bp.components.push_back({});
    bp.components.back().type = type;
    return bp.components.back();
}

// Fills one component blueprint from its JSON. `seen` counts the entries of each type so far
// within this one list, and so gives ComponentToSet its n. Field names are checked here, while the
// values' kinds wait for the build.
void ParseComponent(const json& c, const std::string& file, const std::string& cpath, ObjectBlueprint& bp,
                    std::map<const TypeInfo*, int>& seen) {
    if (!c.is_object()) Fail(file, cpath, "expected an object with a \"type\", got " + Describe(c));
    const json* tj = Member(c, "type");
    if (!tj || !tj->is_string()) Fail(file, cpath + "/type", "expected the name of a component type");
    const std::string& tname = tj->get_ref<const std::string&>();
    const TypeInfo* type = Registry::Get().Find(tname);
    // A type that is registered without a create function cannot be built, so it is refused like
    // an unknown one.
    if (!type || !type->create)
        Fail(file, cpath + "/type", "unknown component type \"" + tname + "\", expected a registered type");
    ComponentBlueprint& target = ComponentToSet(bp, type, seen[type]++);
    // An overridden component now points at the overriding entry, so a wiring error leads to the
    // place that set it last.
    target.jsonPath = cpath;
    for (auto& [k, v] : c.items()) {
        if (k == "type") continue;
        if (k == "enabled") {
            if (!v.is_boolean())
                Fail(file, JoinPath(cpath, "enabled"), "expected true or false, got " + Describe(v));
            target.enabled = v.get<bool>();
            continue;
        }
        const FieldInfo* f = type->FindField(k);
        if (!f) Fail(file, JoinPath(cpath, k), "unknown field of " + tname);
        // Removes the prefab's value for this field before adding the new one, so a field has one
        // value in the list and the old one is not read at build time.
        std::erase_if(target.values, [&](const ComponentBlueprint::Value& x) { return x.field == f; });
        target.values.push_back({f, ToValue(v), JoinPath(cpath, k)});
    }
}

void ParseComponents(const json& j, const std::string& file, const std::string& path, ObjectBlueprint& bp) {
    const json* csp = Member(j, "components");
    if (!csp) return;
    const json& cs = *csp;
    if (!cs.is_array())
        Fail(file, path + "/components", "expected a list of components, got " + Describe(cs));
    // Starts empty for each object, so the counting of types begins anew with every components
    // list.
    std::map<const TypeInfo*, int> seen;
    for (size_t i = 0; i < cs.size(); ++i)
        ParseComponent(cs[i], file, path + "/components/" + std::to_string(i), bp, seen);
}

// Folds what a child entry sets over the prefab's child of the same name: the settings the entry
// names, its components' fields over the first component of each type, and its own children.
std::shared_ptr<ObjectBlueprint> MergeChild(const ObjectBlueprint& base, const ObjectBlueprint& child,
                                            const json& entry, const std::string& file,
                                            const std::string& cp) {
    // Works on a copy because `base` may be shared with the prefab and its other instances.
    auto combined = std::make_shared<ObjectBlueprint>(base);
    combined->file = file;
    combined->jsonPath = cp;
    // Goes by the keys of the entry, not by the values of `child`. The child was parsed on its own
    // and holds defaults for whatever the entry left out, and copying those would wipe out the
    // prefab's settings.
    for (auto& [k, v] : entry.items()) {
        if (k == "name")
            combined->name = child.name;
        else if (k == "tag")
            combined->tag = child.tag;
        else if (k == "layer")
            combined->layer = child.layer;
        else if (k == "active")
            combined->active = child.active;
        else if (k == "position")
            combined->position = child.position;
        else if (k == "rotation")
            combined->rotation = child.rotation;
        else if (k == "scale")
            combined->scale = child.scale;
    }
    for (auto& comp : child.components) {
        auto bc = std::find_if(combined->components.begin(), combined->components.end(),
                               [&](const ComponentBlueprint& c) { return c.type == comp.type; });
        if (bc == combined->components.end()) {
            // The prefab's child has no component of this type, so the entry's one is taken over
            // whole.
            combined->components.push_back(comp);
            continue;
        }
        for (auto& v : comp.values) {
            // Replaces field by field: with prefab values for two fields and an entry that sets
            // one of them, the other keeps the prefab's value.
            std::erase_if(bc->values, [&](const ComponentBlueprint::Value& x) { return x.field == v.field; });
            bc->values.push_back(v);
        }
        bc->enabled = comp.enabled;
    }
    // The entry's own children are appended without matching names against the prefab's deeper
    // children.
    for (auto& c : child.children) combined->children.push_back(c);
    return combined;
}

}  // namespace

// Objects remember what they were built from, so they can be copied later.
static void RememberBlueprints(SceneObject* o, const std::shared_ptr<const ObjectBlueprint>& bp) {
    o->SetBlueprint(bp);
    for (size_t i = 0; i < bp->children.size() && i < o->Children().size(); ++i)
        RememberBlueprints(o->Children()[i], bp->children[i]);
}

// Replaces the resolver for all loaders, as it is kept in one static. Blueprints already read keep
// their numbers; cached ones are tested against the new resolver when they are looked up.
void SceneLoader::SetLayerResolver(std::function<int(std::string_view)> f) { LayerResolver() = std::move(f); }

// Names become part of a file path, so separators, ".." and a leading dot are refused along with
// the empty name. The limit of 128 counts bytes, not characters.
bool SceneLoader::ValidName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    if (name.find("..") != std::string_view::npos || name.front() == '.') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Uses the error_code form, so a file system error reads as "no such scene" instead of throwing.
bool SceneLoader::Exists(std::string_view name) const {
    if (!ValidName(name)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(_rt.ScenePath(name), ec);
}

// State of one build, handed from BuildTree to ApplyFields and CheckWiring. With `registered` true
// the objects belong to the runtime; with false it is a dry build whose objects the runtime does
// not know.
struct SceneLoader::BuildContext {
    bool registered = true;
    std::vector<SceneObject*> dryRoots;  // for the check before a scene is built
    // A component that exists but has not had its fields set. The pointers into the blueprint are
    // not owned, so the blueprint must outlive the context.
    struct Pending {
        Component* comp;
        SceneObject* holder;
        const ComponentBlueprint* bp;
        const ObjectBlueprint* obj;
    };
    std::vector<Pending> pending;
    std::vector<SceneObject*> created;
};

// Parses one object and, through ParseChildren, everything under it. `jp` must point to a json
// value, as the cast cannot check it. For a prefab instance the blueprint starts as a clone of the
// prefab, and the steps below write over what the entry names.
std::shared_ptr<ObjectBlueprint> SceneLoader::ParseObject(const void* jp, const std::string& file,
                                                          const std::string& path) {
    const json& j = *static_cast<const json*>(jp);
    if (!j.is_object()) Fail(file, path, "expected an object, got " + Describe(j));

    std::shared_ptr<ObjectBlueprint> bp;
    if (const json* pp = Member(j, "prefab")) {
        const json& pj = *pp;
        if (!pj.is_string())
            Fail(file, path + "/prefab", "expected the name of a prefab, got " + Describe(pj));
        bp = CloneBlueprint(*Prefab(pj.get<std::string>(), file, path + "/prefab"));
    } else {
        bp = std::make_shared<ObjectBlueprint>();
    }
    bp->file = file;
    bp->jsonPath = path;
    CheckObjectKeys(j, file, path);
    // The top of the stack belongs to the file being read now. It is looked up after Prefab has
    // returned, since a nested read pushes and pops an entry of its own.
    ReadObjectSettings(j, file, path, *bp, _stamping.empty() ? nullptr : &_stamping.back());
    ParseComponents(j, file, path, *bp);
    ParseChildren(&j, file, path, *bp);
    return bp;
}

void SceneLoader::ParseChildren(const void* jp, const std::string& file, const std::string& path,
                                ObjectBlueprint& bp) {
    const json& j = *static_cast<const json*>(jp);
    const json* chp = Member(j, "children");
    if (!chp) return;
    const json& ch = *chp;
    if (!ch.is_array()) Fail(file, path + "/children", "expected a list of objects, got " + Describe(ch));
    // A child named like one of the prefab's merges into it (the last of that name). Only the
    // prefab's own children can match: looked up by name, so wide objects load in linear time.
    std::unordered_map<std::string, size_t> prefabChildren;
    // Filled before the loop, so children added by this list are not matched by later entries. The
    // indexes stay right because the loop only replaces elements or appends. On a plain object the
    // map is empty and each entry is simply added.
    for (size_t k = 0; k < bp.children.size(); ++k) prefabChildren[bp.children[k]->name] = k;
    for (size_t i = 0; i < ch.size(); ++i) {
        std::string cp = path + "/children/" + std::to_string(i);
        const json& entry = ch[i];
        std::shared_ptr<ObjectBlueprint>* existing = nullptr;
        // An entry that names a prefab of its own is a new child, even if its name matches one of
        // the prefab's children.
        if (!prefabChildren.empty() && entry.is_object() && entry.contains("name") &&
            entry["name"].is_string() && !entry.contains("prefab"))
            if (auto it = prefabChildren.find(entry["name"].get<std::string>()); it != prefabChildren.end())
                existing = &bp.children[it->second];
        if (existing) {
            // Replaces the pointer in this object's list with a merged blueprint and leaves the
            // old one as it was for its other holders. A second entry of the same name then merges
            // over the result of the first.
            auto base = *existing;
            auto child = ParseObject(&entry, file, cp);
            *existing = MergeChild(*base, *child, entry, file, cp);
        } else {
            bp.children.push_back(ParseObject(&entry, file, cp));
        }
    }
}

// Adds a prefab's dependencies to those of the file that includes it. Does nothing when no file is
// being read, as when a prefab is instantiated directly.
void SceneLoader::Stamp(const ContentStamps& stamps) {
    if (!_stamping.empty()) _stamping.back().Add(stamps);
}

// Returns the prefab's blueprint from this loader's map, the shared cache or the file, in that
// order. `fromFile` and `fromPath` say where it was asked for, so a missing, circular or too deep
// prefab is reported at the place that includes it.
std::shared_ptr<const ObjectBlueprint> SceneLoader::Prefab(std::string_view name, const std::string& fromFile,
                                                           const std::string& fromPath) {
    if (auto it = _prefabs.find(name); it != _prefabs.end()) {
        // A hit must stamp as well: the including file depends on this prefab however it was
        // obtained.
        Stamp(it->second.stamps);
        return it->second.bp;
    }
    // A prefab enters the map only once it is complete, so meeting a name that is still being read
    // means a cycle. If A includes B and B includes A, the second request for A fails here rather
    // than recursing without end.
    if (std::find(_prefabsBeingRead.begin(), _prefabsBeingRead.end(), name) != _prefabsBeingRead.end())
        Fail(fromFile, fromPath,
             "prefab \"" + std::string(name) + "\" includes itself, expected a prefab that does not");
    std::string file = _rt.PrefabPath(name);
    std::error_code ec;
    // The name is tested first, so a refused one does not reach the file system.
    if (!ValidName(name) || !std::filesystem::is_regular_file(file, ec))
        Fail(fromFile, fromPath,
             "unknown prefab \"" + std::string(name) + "\", expected a file in " + _rt.Options().contentDir +
                 "/prefabs");
    // With 16 prefabs already being read, one inside another, a seventeenth is refused.
    if (_prefabsBeingRead.size() >= kMaxPrefabDepth)
        Fail(fromFile, fromPath,
             "prefab \"" + std::string(name) + "\" is included " + std::to_string(kMaxPrefabDepth) +
                 " prefabs deep, expected a shallower chain of prefabs");
    std::string text;
    ContentCache::ReadFile(file, text);
    ReadPrefab read;
    if (auto shared = ContentCache::Shared().FindPrefab(file, text, LayersUnchanged, read.stamps)) {
        read.bp = std::move(shared);
    } else {
        json j = ParseFile(text, file);
        // Both stacks are pushed together and must be popped together on success and on error. A
        // name left behind would make a later request for this prefab look like a cycle.
        _prefabsBeingRead.emplace_back(name);
        _stamping.emplace_back().AddFile(file, text);
        std::shared_ptr<ObjectBlueprint> bp;
        try {
            bp = ParseObject(&j, file, "");
        } catch (...) {
            _prefabsBeingRead.pop_back();
            _stamping.pop_back();
            throw;
        }
        _prefabsBeingRead.pop_back();
        read.stamps = std::move(_stamping.back());
        _stamping.pop_back();
        // Marks the whole tree as prefab content. In a dry build ApplyFields goes by this mark to
        // put off references that start with '/'. Clones and merged children inherit it, while
        // children that a scene adds do not have it.
        std::function<void(ObjectBlueprint&)> mark = [&](ObjectBlueprint& b) {
            b.fromPrefab = true;
            for (auto& c : b.children) mark(*c);
        };
        mark(*bp);
        read.bp = bp;
        ContentCache::Shared().KeepPrefab(file, read.bp, read.stamps);
    }
    // This file's own entry is popped by now, so the stamps go to the file that includes it, if
    // there is one.
    Stamp(read.stamps);
    // Copied out first, because the next line moves `read` into the map.
    auto bp = read.bp;
    _prefabs.emplace(std::string(name), std::move(read));
    return bp;
}

// Accepts "objects" and an optional "name" at the top level. The scene is returned only after
// Validate, so a caller that gets one knows that its dry build passed.
std::shared_ptr<ParsedScene> SceneLoader::ParseSceneText(const std::string& text, const std::string& file) {
    json j = ParseFile(text, file);
    if (!j.is_object()) Fail(file, "", "expected an object with \"objects\"");
    for (auto& [k, v] : j.items())
        if (k != "objects" && k != "name")
            Fail(file, "/" + k, "unknown key, expected \"name\" or \"objects\"");
    if (!j.contains("objects") || !j["objects"].is_array())
        Fail(file, "/objects", "expected a list of objects");
    auto scene = std::make_shared<ParsedScene>();
    scene->file = file;
    for (size_t i = 0; i < j["objects"].size(); ++i)
        scene->roots.push_back(ParseObject(&j["objects"][i], file, "/objects/" + std::to_string(i)));
    Validate(*scene);
    return scene;
}

std::shared_ptr<const ParsedScene> SceneLoader::ParseScene(const std::string& name) {
    if (!ValidName(name)) throw SceneError("scene \"" + name + "\": not a scene name (no paths or \"..\")");
    std::string file = _rt.ScenePath(name);
    std::error_code ec;
    // Taken before the text is read. If the file changes in between, the older time is what gets
    // remembered, and the next call sees a difference and reads again.
    const auto time = std::filesystem::last_write_time(file, ec);
    const uintmax_t size = ec ? 0 : std::filesystem::file_size(file, ec);
    // Same time and size as last time: the scene is returned without opening the file. If either
    // could not be read, `ec` keeps this memory from being used here or filled at the end.
    if (auto it = _read.find(name);
        !ec && it != _read.end() && it->second.time == time && it->second.size == size)
        return it->second.scene;
    std::string text;
    if (!ContentCache::ReadFile(file, text))
        throw SceneError(file + ": no such scene in " + _rt.Options().contentDir + "/scenes");
    ContentStamps stamps;
    std::shared_ptr<const ParsedScene> scene =
        ContentCache::Shared().FindScene(file, text, LayersUnchanged, stamps);
    // What the dry build's field reads open, and whether it logs, decide whether a later run
    // may skip it.
    std::vector<ContentStamps::Asset> assets;
    unsigned long logLines = 0;
    // Runs a check while noting which assets it opens, and returns true if it logged nothing. If
    // the check throws, the exception passes through and nothing is stored for the scene.
    auto recorded = [&](auto&& check) {
        assets.clear();
        ContentCache::AssetRecorder recorder(assets);
        logLines = LogLinesWritten();
        check();
        return LogLinesWritten() == logLines;
    };
    if (!scene) {
        // Read and checked by an earlier run from these same files: not parsed again, and not
        // checked again unless an asset it opened has changed or the check had something to say.
        bool checkAgain = false;
        if (auto cached = SceneCache::Find(file, text, LayersUnchanged, stamps, checkAgain)) {
            cached->name = name;
            if (checkAgain) {
                const bool quiet = recorded([&] { Validate(*cached); });
                // The stored record is rewritten if the check is now quiet or opened other assets
                // than the record lists. A check that still logs with the same assets would change
                // nothing, so the write is skipped.
                if (quiet || assets != stamps.assets) {
                    stamps.assets = assets;
                    SceneCache::Store(*cached, stamps, quiet);
                }
            }
            scene = cached;
            ContentCache::Shared().KeepScene(file, scene, std::move(stamps));
        }
    }
    if (!scene) {
        // Opens a stamp entry for the scene file itself. Layers and prefabs met while parsing are
        // added to it, so a change in an included prefab can be noticed too.
        _stamping.emplace_back().AddFile(file, text);
        std::shared_ptr<ParsedScene> s;
        bool quiet = false;
        try {
            // ParseSceneText ends with Validate, so this one recording covers the parse and the
            // dry build.
            quiet = recorded([&] { s = ParseSceneText(text, file); });
        } catch (...) {
            _stamping.pop_back();
            throw;
        }
        stamps = std::move(_stamping.back());
        _stamping.pop_back();
        stamps.assets = std::move(assets);
        s->name = name;
        scene = s;
        // Store must come before KeepScene, which is given the stamps by move.
        SceneCache::Store(*s, stamps, quiet);
        ContentCache::Shared().KeepScene(file, scene, std::move(stamps));
    }
    if (!ec) _read[name] = {time, size, scene};
    return scene;
}

// Builds the scene once into objects the runtime does not own, so every field and reference is
// checked before the running scene is replaced.
void SceneLoader::Validate(const ParsedScene& scene) {
    BuildContext ctx;
    ctx.registered = false;
    // Freed however the check ends: a refused scene throws from the middle of its build.
    struct Owned {
        std::vector<SceneObject*>& objects;
        ~Owned() {
            for (auto* o : objects) delete o;
        }
    } owned{ctx.created};
    // The roots are gathered in ctx because ApplyFields resolves paths that start with '/' among
    // them, not in the running scene.
    for (auto& r : scene.roots) ctx.dryRoots.push_back(BuildTree(*r, nullptr, ctx));
    ApplyFields(ctx);
    CheckWiring(ctx, &ctx.dryRoots);
}

// Creates an object, its components and then its children, parents first. Fields are not set here,
// since a reference may point to an object that comes later; each component is queued in
// ctx.pending instead.
SceneObject* SceneLoader::BuildTree(const ObjectBlueprint& bp, SceneObject* parent, BuildContext& ctx) {
    SceneObject* o;
    if (ctx.registered) {
        o = _rt.CreateObject(bp.name, parent, bp.active);
        HostAccess::ActiveInHierarchy(*o) = false;  // woken once the whole tree exists
    } else {
        o = new SceneObject(bp.name);
        // Noted at once, so the object is freed even if a check further down throws.
        ctx.created.push_back(o);
        HostAccess::ActiveSelf(*o) = bp.active;
        if (parent) {
            HostAccess::Parent(*o) = parent;
            HostAccess::Children(*parent).push_back(o);
        }
    }
    HostAccess::Tag(*o) = bp.tag;
    HostAccess::Layer(*o) = bp.layer;
    HostAccess::SurvivesLoad(*o) = bp.survivesLoad;
    HostAccess::LocalPos(*o) = bp.position;
    HostAccess::LocalRot(*o) = bp.rotation;
    HostAccess::LocalScale(*o) = bp.scale;
    // Needs the local values above and the parent's world values, which are ready because the
    // parent was built first.
    HostAccess::UpdateWorld(*o);
    // Each object's own values are in range; stacked under parents they still must be.
    if (!ctx.registered && (!WithinBound(o->Position()) || !WithinBound(o->LossyScale())))
        Fail(bp.file, bp.jsonPath + (WithinBound(o->Position()) ? "/scale" : "/position"),
             "placed under its parents it lies beyond the world bound, expected a position and scale "
             "within 10000 of the origin");
    if (ctx.registered) ctx.created.push_back(o);
    for (auto& cb : bp.components) {
        auto comp = Registry::Get().Create(*cb.type);
        // Kept because ownership moves to the object below. Moving the smart pointer does not move
        // the component, so the address stays good for the index and the pending list.
        Component* raw = comp.get();
        HostAccess::Object(*raw) = o;
        HostAccess::Type(*raw) = cb.type;
        HostAccess::Enabled(*raw) = cb.enabled;
        HostAccess::Components(*o).push_back(std::move(comp));
        // Components of a dry build stay out of the index, so the running scene cannot find
        // objects that are about to be deleted.
        if (ctx.registered) _rt.Index().Add(*raw);
        ctx.pending.push_back({raw, o, &cb, &bp});
    }
    for (auto& ch : bp.children) BuildTree(*ch, o, ctx);
    return o;
}

// Sets the fields of all queued components. Must run after every tree of the build exists, or a
// reference to an object not yet made would be reported as dangling.
void SceneLoader::ApplyFields(BuildContext& ctx) {
    for (auto& p : ctx.pending) {
        for (auto& v : p.bp->values) {
            // Most values name no object: read as they stand, without a copy to resolve paths in.
            if (!HasRefs(v.value)) {
                ReadField(*p.comp, p.obj->file, v, v.value);
                continue;
            }
            // The targets are written into a copy, as the blueprint is shared and may be built
            // again with other objects.
            FieldValue val = v.value;
            std::vector<FieldValue*> refs;
            CollectRefs(val, refs);
            bool skip = false;
            for (FieldValue* r : refs) {
                const std::string& path = r->text;
                SceneObject* target = nullptr;
                if (!path.empty() && path.front() == '/') {
                    // A path starting with '/' is sought from the scene's roots; any other path is
                    // sought from the object that holds the component.
                    if (ctx.registered)
                        target = FindAbsolute(_rt.Roots(), path);
                    else if (p.obj->fromPrefab) {
                        // One such reference leaves the whole value unread, but the loop goes on
                        // to check the others. In a list of "/Door" and "Handle", "Handle" must
                        // still be found although the list is not set in this pass.
                        skip = true;  // names scene objects outside the prefab: checked when built
                        continue;
                    } else
                        target = FindAbsolute(ctx.dryRoots, path);
                } else {
                    target = p.holder->Find(path);
                }
                if (!target)
                    Fail(p.obj->file, v.jsonPath,
                         "dangling reference \"" + path + "\", expected the path of an object in the scene");
                r->target = target;
            }
            if (!skip) ReadField(*p.comp, p.obj->file, v, val);
        }
    }
}

// What each type declares it cannot work without (its TypeNeeds, and those of its base types).
void SceneLoader::CheckWiring(BuildContext& ctx, const std::vector<SceneObject*>* sceneRoots) {
    auto typeName = [](std::type_index t) {
        // A type without a registration falls back to the compiler's own name for it, so the
        // message still says something.
        const TypeInfo* info = Registry::Get().Find(t);
        return info ? info->name : std::string(t.name());
    };
    auto article = [](const std::string& n) {
        // Picks "an" before a capital vowel: "an Engine", but "a Door".
        return std::string(!n.empty() && std::string_view("AEIOU").find(n[0]) != std::string_view::npos
                               ? "an "
                               : "a ") +
               n;
    };
    auto objectPath = [](const SceneObject* o) {
        std::string p = o->Name();
        // Builds the path from the object upwards: "C", then "B/C", then "A/B/C".
        for (const SceneObject* a = o->Parent(); a; a = a->Parent()) p.insert(0, "/").insert(0, a->Name());
        return p;
    };
    for (auto& p : ctx.pending) {
        // Walks up through the base types, so a derived component inherits their needs. The
        // message still names the component's own type, which is what the scene file says.
        for (const TypeInfo* t = p.comp->Type(); t; t = t->Base()) {
            const TypeNeeds& needs = t->needs;
            if (needs.Empty()) continue;
            auto fail = [&](const std::string& what) {
                Fail(p.obj->file, p.bp->jsonPath,
                     "\"" + objectPath(p.holder) + "\" has " + article(p.comp->Type()->name) +
                         ", which needs " + what);
            };
            for (auto& sib : needs.siblings) {
                bool found = false;
                for (auto& c : p.holder->Components())
                    found = found || (c.get() != p.comp && sib.isA(c.get()));
                if (!found) fail(article(typeName(sib.type)) + " on the same object");
            }
            for (auto& name : needs.required) {
                const FieldInfo* f = p.comp->Type()->FindField(name);
                // The field is looked up on the component's own type, even when a base type asks
                // for it. The message for a missing one blames the registration because the scene
                // file cannot cure it.
                if (!f || !f->isSet)
                    fail("a field \"" + name + "\" that can be set, but " + p.comp->Type()->name +
                         " has none (a fault of its registration)");
                if (!f->isSet(*p.comp)) fail("\"" + name + "\" set");
            }
            if (!sceneRoots) continue;
            // Whether some object of the scene passes `test`.
            auto anywhere = [&](auto&& test) {
                bool found = false;
                std::function<void(const SceneObject*)> look = [&](const SceneObject* o) {
                    // Stops the search after a hit. Without it a later object that fails the test
                    // would set `found` back to false.
                    if (found) return;
                    found = test(*o);
                    for (auto* ch : o->Children()) look(ch);
                };
                for (auto* r : *sceneRoots) look(r);
                return found;
            };
            for (auto& tag : needs.tags)
                if (!anywhere([&](const SceneObject& o) { return o.Tag() == tag; }))
                    fail("an object tagged \"" + tag + "\" in the scene");
            for (auto& kind : needs.inScene) {
                auto holds = [&](const SceneObject& o) {
                    // Unlike the sibling check, this one does not leave out the asking component,
                    // so it may meet the need itself.
                    for (auto& c : o.Components())
                        if (kind.isA(c.get())) return true;
                    return false;
                };
                if (!anywhere(holds)) fail(article(typeName(kind.type)) + " in the scene");
            }
        }
    }
}

// Builds into the runtime a scene that ParseScene has returned. Wiring is not checked again, as
// Validate has done that.
void SceneLoader::Build(const ParsedScene& scene) {
    BuildContext ctx;
    std::vector<SceneObject*> roots;
    for (auto& r : scene.roots) roots.push_back(BuildTree(*r, nullptr, ctx));
    ApplyFields(ctx);
    for (size_t i = 0; i < roots.size(); ++i) RememberBlueprints(roots[i], scene.roots[i]);
    // Comes last, after all trees have their fields set, so that nothing is activated while
    // another object of the scene is half built.
    for (auto* r : roots) _rt.OnActiveChanged(r);
}

// Copies an object, from its blueprint where it has one. Components then get the values from the
// file, not those the original holds now. `pos` and `rot` are world values, and either may be
// null.
SceneObject* SceneLoader::Copy(const SceneObject& original, SceneObject* parent, const Vec3* pos,
                               const Quat* rot) {
    BuildContext ctx;
    SceneObject* root;
    if (original.Blueprint()) {
        root = BuildTree(*original.Blueprint(), parent, ctx);
        RememberBlueprints(root, original.Blueprint());
    } else {
        // Made in code: copy the tree's shape; components start from their defaults.
        std::function<SceneObject*(const SceneObject&, SceneObject*)> copy = [&](const SceneObject& src,
                                                                                 SceneObject* par) {
            SceneObject* o = _rt.CreateObject(src.Name(), par, src.ActiveSelf());
            HostAccess::ActiveInHierarchy(*o) = false;
            for (auto& c : src.Components()) {
                // Components that are destroyed, or whose type cannot be created, are left out of
                // the copy.
                if (c->IsDestroyed() || !c->Type() || !c->Type()->create) continue;
                auto comp = Registry::Get().Create(*c->Type());
                HostAccess::Object(*comp) = o;
                HostAccess::Type(*comp) = c->Type();
                HostAccess::Enabled(*comp) = c->Enabled();
                _rt.Index().Add(*comp);
                HostAccess::Components(*o).push_back(std::move(comp));
            }
            for (auto* ch : src.Children()) copy(*ch, o);
            return o;
        };
        root = copy(original, parent);
    }
    // The root takes over the original's present state, which may differ from the blueprint by
    // now. Children keep what the blueprint or the copying above gave them.
    HostAccess::Name(*root) = original.Name();
    HostAccess::Tag(*root) = original.Tag();
    HostAccess::Layer(*root) = original.Layer();
    HostAccess::ActiveSelf(*root) = original.ActiveSelf();
    HostAccess::LocalScale(*root) = original.LocalScale();
    if (pos || rot) {
        // If only one of the two is given, the other comes from the original's world placement.
        root->SetPositionAndRotation(pos ? *pos : original.Position(), rot ? *rot : original.Rotation());
    } else {
        // With neither given the local placement is copied, so under another parent the copy has
        // the same offset but may stand elsewhere in the world.
        HostAccess::LocalPos(*root) = original.LocalPosition();
        HostAccess::LocalRot(*root) = original.LocalRotation();
        HostAccess::UpdateWorld(*root);
    }
    try {
        // A tree copied without a blueprint has queued nothing in ctx.pending, so this does
        // nothing for it.
        ApplyFields(ctx);
    } catch (const SceneError&) {
        // Fields can fail here although the scene passed its check, for instance when a referenced
        // object is gone by now. The half-built copy is removed before the error goes on to the
        // caller.
        _rt.DestroyImmediate(root);
        throw;
    }
    HostAccess::ActiveInHierarchy(*root) = false;
    _rt.OnActiveChanged(root);
    return root;
}

// Builds a prefab into the running scene. If a reference or a need is not met there, the new tree
// is destroyed and SceneError reaches the caller.
SceneObject* SceneLoader::InstantiatePrefab(std::string_view name, SceneObject* parent, const Vec3* pos,
                                            const Quat* rot) {
    // Nothing includes the prefab here, so its own path stands in as the place to report.
    auto bp = Prefab(name, _rt.PrefabPath(name), "");
    BuildContext ctx;
    SceneObject* root = BuildTree(*bp, parent, ctx);
    RememberBlueprints(root, bp);
    // A missing position or rotation is taken from the root as just built, that is, from the
    // prefab under its parent.
    if (pos || rot)
        root->SetPositionAndRotation(pos ? *pos : root->Position(), rot ? *rot : root->Rotation());
    try {
        ApplyFields(ctx);
        // Here the paths starting with '/' that the dry build puts off have been resolved, and
        // needs on the scene are checked against the live roots.
        CheckWiring(ctx, &_rt.Roots());
    } catch (const SceneError&) {
        _rt.DestroyImmediate(root);
        throw;
    }
    _rt.OnActiveChanged(root);
    return root;
}

}  // namespace hp
