/*
 * Turns a parsed scene into one flat run of bytes and back, and keeps these images as files in a
 * single folder. Store writes an image through Serialise and Writer; Find loads one, has
 * Deserialise rebuild the blueprints through Reader, then compares the stamps in it with the
 * present content before handing the scene out. The image carries no field tags, so Writer and
 * Reader must agree on every field's order and width, and a change to one needs the same change in
 * the other. Folder and counts live in one state for the whole process; until SetFolder gives a
 * folder, Find and Store return at once.
 */
#include "host/scene/SceneCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "host/device/CacheFile.h"
#include "host/scene/SceneLoader.h"
#include "platform/Device.h"
#include "platform/Registry.h"

namespace hp {
namespace {

// Bumped whenever the layout below changes.
constexpr uint32_t kFormat = 2;
constexpr char kMagic[8] = {'H', 'P', 'S', 'C', 'E', 'N', 'E', 'S'};
// Files of one scene kept from different builds of the game, this one's included.
constexpr size_t kBuildsKept = 4;

struct State {
    std::mutex m;
    std::filesystem::path folder;
    SceneCache::Counts counts;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so callers need no set-up order.
State& St() {
    static State s;
    return s;
}

// Returns a copy, so the caller's path stays whole when SetFolder replaces the folder after the
// lock is let go.
std::filesystem::path Folder() {
    std::lock_guard l(St().m);
    return St().folder;
}

// Hashes the path as it is spelled, so a relative and an absolute path to one scene get separate
// cache files.
uint64_t PathKey(const std::string& sceneFile) {
    CacheHasher h;
    h.Bytes(sceneFile.data(), sceneFile.size());
    return h.Result();
}

// Appends values as their raw memory, in the machine's own byte order and struct layout. That is
// enough because Deserialise accepts an image only from the same build; types passed to Value must
// be trivially copyable.
class Writer {
public:
    std::vector<unsigned char> b;
    void Bytes(const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    }
    template <class T>
    void Value(const T& v) {
        Bytes(&v, sizeof v);
    }
    // Sizes take 32 bits whatever the width of size_t, which is what Reader::Count takes back.
    void Count(size_t n) { Value(static_cast<uint32_t>(n)); }
    void Text(const std::string& s) {
        Count(s.size());
        Bytes(s.data(), s.size());
    }
    // Writes a value and, by recursion, all that it holds: items first, then members with their
    // keys. The two booleans share one byte, so an integral value whose boolean is false stores 2.
    void Field(const FieldValue& v) {
        Value(static_cast<uint8_t>(v.kind));
        Value(static_cast<uint8_t>((v.boolean ? 1 : 0) | (v.integral ? 2 : 0)));
        Value(v.number);
        Text(v.text);
        Text(v.componentType);
        Count(v.items.size());
        for (auto& i : v.items) Field(i);
        Count(v.members.size());
        for (auto& [k, m] : v.members) {
            Text(k);
            Field(m);
        }
    }
    // Each blueprint once, children before their parents; shared children are written once.
    uint32_t Object(const ObjectBlueprint& o, std::unordered_map<const ObjectBlueprint*, uint32_t>& ids,
                    uint32_t& next, std::vector<unsigned char>& nodes) {
        // Blueprints are told apart by address, so one reached from two parents keeps a single
        // number, and the reader restores the same sharing.
        if (auto it = ids.find(&o); it != ids.end()) return it->second;
        std::vector<uint32_t> children;
        children.reserve(o.children.size());
        for (auto& c : o.children) children.push_back(Object(*c, ids, next, nodes));
        // The node gets a buffer of its own, and its children are already in `nodes` by now, so
        // each node's bytes stay in one piece.
        Writer w;
        w.Text(o.file);
        w.Text(o.jsonPath);
        w.Text(o.name);
        w.Text(o.tag);
        w.Value(static_cast<int32_t>(o.layer));
        w.Value(static_cast<uint8_t>((o.active ? 1 : 0) | (o.survivesLoad ? 2 : 0) | (o.fromPrefab ? 4 : 0)));
        w.Value(o.position);
        w.Value(o.rotation);
        w.Value(o.scale);
        w.Count(o.components.size());
        for (auto& c : o.components) {
            // Types and fields go by name, since their pointers mean nothing in another process;
            // the reader looks the names up again.
            w.Text(c.type->name);
            w.Value(static_cast<uint8_t>(c.enabled ? 1 : 0));
            w.Text(c.jsonPath);
            w.Count(c.values.size());
            for (auto& v : c.values) {
                w.Text(v.field->name);
                w.Text(v.jsonPath);
                w.Field(v.value);
            }
        }
        w.Count(children.size());
        for (uint32_t c : children) w.Value(c);
        nodes.insert(nodes.end(), w.b.begin(), w.b.end());
        ids.emplace(&o, next);
        // A node's number is its place in `nodes`. A parent with two new leaves gives them 0 and 1
        // and takes 2 itself.
        return next++;
    }
};

// Reads front to back; anything short, out of range or unknown fails the whole read.
class Reader {
public:
    Reader(const unsigned char* p, size_t n) : _p(p), _end(p + n) {}
    bool ok = true;
    bool Bytes(void* out, size_t n) {
        // Once false, `ok` stays false and no later read moves on, so callers may read several
        // values and check once. The length is compared with what is left before the pointer
        // moves, so it can't run past the end.
        if (!ok || static_cast<size_t>(_end - _p) < n) return ok = false;
        std::memcpy(out, _p, n);
        _p += n;
        return true;
    }
    template <class T>
    T Value() {
        // Zeroed first, so a failed read yields 0 and not stray memory.
        T v{};
        Bytes(&v, sizeof v);
        return v;
    }
    // A count of items each at least `least` bytes long: larger than what is left is damage.
    size_t Count(size_t least = 1) {
        const auto n = Value<uint32_t>();
        // Stops a damaged count before a caller resizes a vector by it. With 40 bytes left and
        // items of at least 10, a count of 4 passes and 5 fails.
        if (ok && n > static_cast<size_t>(_end - _p) / least) ok = false;
        return ok ? n : 0;
    }
    void Text(std::string& s) {
        const size_t n = Count();
        if (!ok) return;
        // Most texts of a value are empty (a number's, a field's component type): no copy for them.
        if (n == 0) {
            s.clear();
            return;
        }
        s.assign(reinterpret_cast<const char*>(_p), n);
        _p += n;
    }
    // Points into the reader's bytes, which spares a string for names that are only looked up;
    // valid only as long as those bytes are.
    std::string_view TextView() {
        const size_t n = Count();
        if (!ok) return {};
        std::string_view s(reinterpret_cast<const char*>(_p), n);
        _p += n;
        return s;
    }
    bool AtEnd() const { return ok && _p == _end; }

    void Field(FieldValue& v, int depth) {
        // Values nest as deep as their JSON did; far deeper is damage, not content.
        if (depth > 256) {
            ok = false;
            return;
        }
        const auto kind = Value<uint8_t>();
        if (kind > static_cast<uint8_t>(FieldValue::Kind::Ref)) ok = false;
        v.kind = static_cast<FieldValue::Kind>(kind);
        const auto flags = Value<uint8_t>();
        v.boolean = (flags & 1) != 0;
        v.integral = (flags & 2) != 0;
        v.number = Value<double>();
        Text(v.text);
        Text(v.componentType);
        // Kind, flags and number alone take 10 bytes, a lower bound for any value. After a failure
        // the count is 0, so the recursion ends by itself.
        v.items.resize(Count(sizeof(uint8_t) * 2 + sizeof(double)));
        for (auto& i : v.items) Field(i, depth + 1);
        v.members.resize(Count(sizeof(uint8_t) * 2 + sizeof(double)));
        for (auto& [k, m] : v.members) {
            Text(k);
            Field(m, depth + 1);
        }
    }

    std::shared_ptr<ObjectBlueprint> Object(const std::vector<std::shared_ptr<ObjectBlueprint>>& done) {
        auto o = std::make_shared<ObjectBlueprint>();
        Text(o->file);
        Text(o->jsonPath);
        Text(o->name);
        Text(o->tag);
        o->layer = Value<int32_t>();
        const auto flags = Value<uint8_t>();
        o->active = (flags & 1) != 0;
        o->survivesLoad = (flags & 2) != 0;
        o->fromPrefab = (flags & 4) != 0;
        o->position = Value<Vec3>();
        o->rotation = Value<Quat>();
        o->scale = Value<Vec3>();
        o->components.resize(Count());
        for (auto& c : o->components) {
            // A type that is no longer registered, or one that can't be created, fails the whole
            // scene instead of dropping the component.
            const TypeInfo* type = Registry::Get().Find(TextView());
            if (!type || !type->create) ok = false;
            if (!ok) return nullptr;
            c.type = type;
            c.enabled = Value<uint8_t>() != 0;
            Text(c.jsonPath);
            c.values.resize(Count());
            for (auto& v : c.values) {
                v.field = ok ? type->FindField(TextView()) : nullptr;
                if (!v.field) ok = false;
                Text(v.jsonPath);
                Field(v.value, 0);
                if (!ok) return nullptr;
            }
        }
        o->children.resize(Count(sizeof(uint32_t)));
        for (auto& c : o->children) {
            const auto id = Value<uint32_t>();
            // Only objects already built may be named, so a cycle or a forward reference can't get
            // in: the object numbered 2 may have 0 and 1 as children, nothing higher.
            if (!ok || id >= done.size()) {
                ok = false;
                return nullptr;
            }
            c = done[id];
        }
        return ok ? o : nullptr;
    }

private:
    const unsigned char* _p;
    const unsigned char* _end;
};

}  // namespace

void SceneCache::SetFolder(std::filesystem::path folder) {
    std::lock_guard l(St().m);
    St().folder = std::move(folder);
}

std::filesystem::path SceneCache::FileOf(const std::string& sceneFile) {
    char name[64];
    // The name comes to 43 characters, well inside the buffer. With the build in it, two builds
    // sharing a folder don't overwrite each other's files.
    std::snprintf(name, sizeof name, "scene-%016llx-%016llx.bin",
                  static_cast<unsigned long long>(PathKey(sceneFile)),
                  static_cast<unsigned long long>(ProgramBuildId()));
    return Folder() / name;
}

SceneCache::Counts& SceneCache::Stats() { return St().counts; }

// Layout: magic, format, the program's build, the stamps (files, layers), the scene's name and
// file, the blueprints children first, the roots, and a checksum of everything before it.
std::vector<unsigned char> SceneCache::Serialise(const ParsedScene& scene, const ContentStamps& stamps,
                                                 bool quiet) {
    Writer w;
    w.Bytes(kMagic, sizeof kMagic);
    w.Value(kFormat);
    w.Value(ProgramBuildId());
    w.Count(stamps.files.size());
    for (auto& f : stamps.files) {
        w.Text(f.path);
        w.Value(f.hash);
        w.Value(f.size);
    }
    w.Count(stamps.layers.size());
    for (auto& [name, layer] : stamps.layers) {
        w.Text(name);
        w.Value(static_cast<int32_t>(layer));
    }
    // Assets are stamped by size and time, without a hash. A change in them doesn't discard the
    // scene; it only makes Find ask for the dry build again.
    w.Count(stamps.assets.size());
    for (auto& a : stamps.assets) {
        w.Text(a.path);
        w.Value(a.size);
        w.Value(a.time);
    }
    w.Value(static_cast<uint8_t>(quiet ? 1 : 0));
    w.Text(scene.name);
    w.Text(scene.file);
    std::unordered_map<const ObjectBlueprint*, uint32_t> ids;
    uint32_t count = 0;
    // Nodes are gathered apart because their count goes before them and is known only after the
    // walk over all roots.
    std::vector<unsigned char> nodes;
    std::vector<uint32_t> roots;
    roots.reserve(scene.roots.size());
    for (auto& r : scene.roots) roots.push_back(w.Object(*r, ids, count, nodes));
    w.Value(count);
    w.Bytes(nodes.data(), nodes.size());
    w.Count(roots.size());
    for (uint32_t r : roots) w.Value(r);
    // The checksum is worked out before Value appends it, so it covers all the bytes up to itself.
    w.Value(CacheChecksum(w.b.data(), w.b.size()));
    return std::move(w.b);
}

std::shared_ptr<ParsedScene> SceneCache::Deserialise(const std::vector<unsigned char>& b,
                                                     ContentStamps& stamps, bool& quiet) {
    uint64_t sum = 0;
    // Without this check the subtractions below would wrap round on a file shorter than the
    // checksum.
    if (b.size() < sizeof sum) return nullptr;
    std::memcpy(&sum, b.data() + b.size() - sizeof sum, sizeof sum);
    if (sum != CacheChecksum(b.data(), b.size() - sizeof sum)) return nullptr;
    // The reader is not given the checksum, so AtEnd means that the content was used up exactly.
    Reader r(b.data(), b.size() - sizeof sum);
    char magic[sizeof kMagic];
    r.Bytes(magic, sizeof magic);
    if (!r.ok || std::memcmp(magic, kMagic, sizeof magic) != 0 || r.Value<uint32_t>() != kFormat ||
        r.Value<uint64_t>() != ProgramBuildId() || !r.ok)
        return nullptr;
    // Filled apart from the caller's `stamps`, which stay untouched unless the whole image proves
    // good.
    ContentStamps read;
    read.files.resize(r.Count());
    for (auto& f : read.files) {
        r.Text(f.path);
        f.hash = r.Value<uint64_t>();
        f.size = r.Value<uint64_t>();
    }
    read.layers.resize(r.Count());
    for (auto& [name, layer] : read.layers) {
        r.Text(name);
        layer = r.Value<int32_t>();
    }
    read.assets.resize(r.Count());
    for (auto& a : read.assets) {
        r.Text(a.path);
        a.size = r.Value<uint64_t>();
        a.time = r.Value<int64_t>();
    }
    const auto quietFlag = r.Value<uint8_t>();
    if (quietFlag > 1) return nullptr;
    auto scene = std::make_shared<ParsedScene>();
    r.Text(scene->name);
    r.Text(scene->file);
    const auto count = r.Value<uint32_t>();
    std::vector<std::shared_ptr<ObjectBlueprint>> done;
    // The count is not trusted for a reserve; one that is too large ends at the first object that
    // can't be read.
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        auto o = r.Object(done);
        if (!o) return nullptr;
        done.push_back(std::move(o));
    }
    scene->roots.resize(r.Count(sizeof(uint32_t)));
    for (auto& root : scene->roots) {
        const auto id = r.Value<uint32_t>();
        if (!r.ok || id >= done.size()) return nullptr;
        root = done[id];
    }
    // Find looks at the first file's stamp without checking that there is one, so an image with no
    // files is refused here.
    if (!r.AtEnd() || read.files.empty()) return nullptr;
    stamps = std::move(read);
    quiet = quietFlag == 1;
    return scene;
}

std::shared_ptr<ParsedScene> SceneCache::Find(const std::string& sceneFile, std::string_view text,
                                              const std::function<bool(const ContentStamps&)>& layersGood,
                                              ContentStamps& stamps, bool& checkAgain) {
    if (Folder().empty() || ProgramBuildId() == 0) return nullptr;
    const std::filesystem::path file = FileOf(sceneFile);
    std::vector<unsigned char> bytes;
    if (!ReadCacheFile(file, bytes)) {
        ++Stats().misses;
        return nullptr;
    }
    ContentStamps read;
    bool quiet = false;
    auto scene = Deserialise(bytes, read, quiet);
    // The file name holds only a hash of the path, so the full paths are compared in case two
    // scenes share a key.
    if (!scene || read.files[0].path != sceneFile || scene->file != sceneFile) {
        ++Stats().damaged;
        Debug::LogWarning("Scene cache file " + file.string() +
                          " is damaged or belongs to another build; the scene is read again");
        return nullptr;
    }
    // A scene or prefab edited since, or a layer renamed, is read again.
    if (read.files[0].size != text.size() || read.files[0].hash != std::hash<std::string_view>{}(text) ||
        !ContentCache::OtherFilesUnchanged(read) || !layersGood(read)) {
        ++Stats().misses;
        return nullptr;
    }
    ++Stats().hits;
    // A scene whose dry build logged something is checked again whatever its assets, so those are
    // compared only for a quiet one.
    checkAgain = !quiet || !ContentCache::AssetsUnchanged(read.assets);
    if (checkAgain) ++Stats().checked;
    stamps = std::move(read);
    return scene;
}

void SceneCache::Store(const ParsedScene& scene, const ContentStamps& stamps, bool quiet) {
    const std::filesystem::path folder = Folder();
    // An image without file stamps would be refused when read back, so none is written.
    if (folder.empty() || ProgramBuildId() == 0 || stamps.files.empty()) return;
    const std::filesystem::path file = FileOf(scene.file);
    std::string error;
    if (!WriteCacheFile(file, Serialise(scene, stamps, quiet), error)) {
        Debug::LogWarning("Scene cache file " + file.string() + " could not be written (" + error +
                          "); the scene is read from its file again next run");
        return;
    }
    ++Stats().writes;
    // Builds that ran this scene before keep their own files (past a few the oldest go).
    PruneOtherBuilds(file, kBuildsKept);
}

}  // namespace hp
