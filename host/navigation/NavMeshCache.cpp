/*
 * Keeps built meshes as checksummed bytes, in memory and in a folder, under a hash of the build's
 * geometry and settings. Find looks in memory and then on disk; when it fails, the caller builds
 * and hands the mesh to Store, which fills both. A second table leads from a layout number to a
 * mesh key, so that a known layout needs no geometry to find its mesh. Everything shares one
 * Memory object, whose lists change under its mutex, while files are read and written outside the
 * lock. A scene with nothing walkable is an answer worth keeping too.
 */
#include "host/navigation/NavMeshCache.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "host/device/CacheFile.h"
#include "platform/Device.h"

namespace hp {
namespace {

// Bumped whenever the builder makes different meshes from the same input, or the file changes.
constexpr uint32_t kFormat = 1;
constexpr char kMagic[8] = {'H', 'P', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr size_t kMemoryEntries = 8;  // a mission visits a handful of scenes
constexpr size_t kLayoutsKept = 16;
constexpr size_t kLayoutBuildsKept = 4;  // files of one layout from different builds, this one's included
constexpr char kLayoutMagic[8] = {'H', 'P', 'N', 'A', 'V', 'L', 'A', 'Y'};

// A build setting left out of the key would let a changed setting reuse an old mesh.
static_assert(sizeof(NavBuildConfig) == size_t{8} * 4, "a new build setting must be part of the cache key");

// A null mesh means either that the blob has not been read back yet or that it says nothing is
// walkable.
struct Entry {
    uint64_t key;
    std::shared_ptr<const NavMeshCache::Blob> blob;
    NavMeshCache::SharedMesh mesh;  // the blob read back, once a scene has asked for it
};

struct Memory {
    std::mutex m;
    std::vector<Entry> entries;                          // newest last
    std::vector<std::pair<uint64_t, uint64_t>> layouts;  // layout, mesh key; newest last
    std::filesystem::path folder;
    NavMeshCache::Counts counts;
};

// Created on first use, which the language makes safe when several threads arrive at once.
Memory& Mem() {
    static Memory m;
    return m;
}

void Put(NavMeshCache::Blob& b, const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    b.insert(b.end(), c, c + n);
}
// Appends the value's raw bytes in the machine's own byte order, so it suits plain values without
// pointers. Reader must take the same types in the same order.
template <class T>
void PutValue(NavMeshCache::Blob& b, const T& v) {
    Put(b, &v, sizeof v);
}

// Reads the blob front to back; any read past the end fails the whole read.
struct Reader {
    const NavMeshCache::Blob& b;
    size_t at = 0;
    bool ok = true;
    // Once a read fails, all later ones fail too, so callers can read a run of fields and test ok
    // once at the end. The subtraction cannot wrap, because the position never passes the size.
    bool Get(void* p, size_t n) {
        if (!ok || b.size() - at < n) return ok = false;
        std::memcpy(p, b.data() + at, n);
        at += n;
        return true;
    }
    template <class T>
    bool Value(T& v) {
        return Get(&v, sizeof v);
    }
};

// The caller must hold the mutex. An entry with the same key is removed first, so a key appears
// once, becomes the newest and does not push out another entry. Being found does not renew an
// entry; only being stored does.
void Remember(Memory& m, uint64_t key, std::shared_ptr<const NavMeshCache::Blob> blob,
              NavMeshCache::SharedMesh mesh = nullptr) {
    std::erase_if(m.entries, [key](const Entry& e) { return e.key == key; });
    if (m.entries.size() >= kMemoryEntries) m.entries.erase(m.entries.begin());
    m.entries.push_back({key, std::move(blob), std::move(mesh)});
}

}  // namespace

// The raw arrays are hashed in order, so the same surface with its vertices or triangles listed
// differently gets another key and is built again.
uint64_t NavMeshCache::Key(const NavBuildInput& in, const NavBuildConfig& c) {
    CacheHasher h;
    h.Word(kFormat);
    h.Word(static_cast<uint64_t>(DT_NAVMESH_VERSION));
    h.Value(c.agentRadius);
    h.Value(c.agentHeight);
    h.Value(c.agentClimb);
    h.Value(c.agentSlope);
    h.Value(c.cellSize);
    h.Value(c.cellHeight);
    h.Value(c.tileSize);
    h.Value(c.minRegionArea);
    h.Bytes(in.vertices.data(), in.vertices.size() * sizeof(float));
    h.Bytes(in.triangles.data(), in.triangles.size() * sizeof(int));
    return h.Result();
}

void NavMeshCache::SetFolder(std::filesystem::path folder) {
    std::lock_guard l(Mem().m);
    Mem().folder = std::move(folder);
}

const std::filesystem::path& NavMeshCache::Folder() { return Mem().folder; }

std::filesystem::path NavMeshCache::FileOf(uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    return Mem().folder / name;
}

std::filesystem::path NavMeshCache::FileOfLayout(uint64_t layout) {
    // The build is in the name: another build may make other triangles of the same layout.
    char name[64];
    std::snprintf(name, sizeof name, "navlayout-%016llx-%016llx.bin", static_cast<unsigned long long>(layout),
                  static_cast<unsigned long long>(ProgramBuildId()));
    return Mem().folder / name;
}

// Files, folder and counts stay, so the next lookup can still be answered from disk.
void NavMeshCache::ClearMemory() {
    std::lock_guard l(Mem().m);
    Mem().entries.clear();
    Mem().layouts.clear();
}

namespace {

// Takes the mutex itself, unlike Remember, so it must not be called with the lock held: std::mutex
// cannot be locked twice by one thread.
void KeepLayout(Memory& m, uint64_t layout, uint64_t key) {
    std::lock_guard l(m.m);
    std::erase_if(m.layouts, [layout](const auto& e) { return e.first == layout; });
    if (m.layouts.size() >= kLayoutsKept) m.layouts.erase(m.layouts.begin());
    m.layouts.emplace_back(layout, key);
}

}  // namespace

// A layout file: magic, format, the layout, the build, the mesh key, a checksum of all before it.
bool NavMeshCache::KeyOfLayout(uint64_t layout, uint64_t& key) {
    Memory& m = Mem();
    std::filesystem::path folder;
    {
        std::lock_guard l(m.m);
        for (auto& [known, k] : m.layouts)
            if (known == layout) {
                key = k;
                return true;
            }
        folder = m.folder;
    }
    // A layout file counts only for the build that wrote it, so without a build id just the table
    // in memory is used.
    if (folder.empty() || ProgramBuildId() == 0) return false;
    const std::filesystem::path file = FileOfLayout(layout);
    Blob b;
    if (!ReadCacheFile(file, b)) return false;
    Reader r{b};
    char magic[8];
    uint32_t format = 0;
    uint64_t fileLayout = 0, build = 0, fileKey = 0, sum = 0;
    r.Get(magic, sizeof magic);
    r.Value(format);
    r.Value(fileLayout);
    r.Value(build);
    r.Value(fileKey);
    // Marks where the summed bytes end, before the sum itself is read. After a short read the test
    // below stops at r.ok and does not look at the fields that were not filled.
    const size_t summed = r.at;
    r.Value(sum);
    if (!r.ok || r.at != b.size() || sum != CacheChecksum(b.data(), summed) ||
        std::memcmp(magic, kLayoutMagic, sizeof magic) != 0 || format != kFormat || fileLayout != layout ||
        build != ProgramBuildId()) {
        ++m.counts.damaged;
        Debug::LogWarning("Navigation cache file " + file.string() +
                          " is damaged or belongs to another build; the scene's geometry is read again");
        return false;
    }
    ++m.counts.layoutFileHits;
    KeepLayout(m, layout, fileKey);
    key = fileKey;
    return true;
}

void NavMeshCache::RememberLayout(uint64_t layout, uint64_t key) {
    Memory& m = Mem();
    // Memory comes first, so the layout is known for the rest of the run even if its file cannot
    // be written.
    KeepLayout(m, layout, key);
    bool noFolder = false;
    {
        std::lock_guard l(m.m);
        noFolder = m.folder.empty();
    }
    if (noFolder || ProgramBuildId() == 0) return;
    Blob b;
    Put(b, kLayoutMagic, sizeof kLayoutMagic);
    PutValue(b, kFormat);
    PutValue(b, layout);
    PutValue(b, ProgramBuildId());
    PutValue(b, key);
    // The sum is worked out before it is appended, so it covers everything before it and not
    // itself.
    PutValue(b, CacheChecksum(b.data(), b.size()));
    const std::filesystem::path file = FileOfLayout(layout);
    std::string error;
    if (!WriteCacheFile(file, b, error)) {
        Debug::LogWarning("Navigation cache file " + file.string() + " could not be written (" + error +
                          "); the scene's geometry is read again next run");
        return;
    }
    // Other builds that met this layout keep their files (past a few the oldest go).
    PruneOtherBuilds(file, kLayoutBuildsKept);
}

NavMeshCache::Counts& NavMeshCache::Stats() { return Mem().counts; }

// Layout: magic, format, Detour's version, key, the mesh parameters (none for a scene with nothing
// walkable), the tiles with their sizes, and a checksum of everything before it.
std::shared_ptr<const NavMeshCache::Blob> NavMeshCache::Serialise(uint64_t key, const dtNavMesh* mesh) {
    auto blob = std::make_shared<Blob>();
    Blob& b = *blob;
    Put(b, kMagic, sizeof kMagic);
    PutValue(b, kFormat);
    PutValue(b, static_cast<uint32_t>(DT_NAVMESH_VERSION));
    PutValue(b, key);
    // A null mesh still gives a complete blob, with this byte at 0 and no parameters or tiles
    // after it.
    const uint8_t hasMesh = mesh != nullptr;
    PutValue(b, hasMesh);
    if (mesh) {
        const dtNavMeshParams* p = mesh->getParams();
        Put(b, p->orig, sizeof p->orig);
        PutValue(b, p->tileWidth);
        PutValue(b, p->tileHeight);
        PutValue(b, p->maxTiles);
        PutValue(b, p->maxPolys);
        // The reader loops by this count, so the test here and the one in the writing loop must
        // pick the same tiles.
        uint32_t tiles = 0;
        for (int i = 0; i < mesh->getMaxTiles(); ++i)
            if (const dtMeshTile* t = mesh->getTile(i); t->header && t->dataSize > 0) ++tiles;
        PutValue(b, tiles);
        // In tile order, which is the order they were added in: references come out the same.
        for (int i = 0; i < mesh->getMaxTiles(); ++i) {
            const dtMeshTile* t = mesh->getTile(i);
            if (!t->header || t->dataSize <= 0) continue;
            PutValue(b, static_cast<uint32_t>(t->dataSize));
            Put(b, t->data, static_cast<size_t>(t->dataSize));
        }
    }
    PutValue(b, CacheChecksum(b.data(), b.size()));
    return blob;
}

// Null means either an unusable blob or a scene with nothing walkable; `empty` is set only for the
// second, and only when the blob ends right after its checksum. The checksum is compared before
// any field is used.
NavMeshPtr NavMeshCache::Deserialise(uint64_t key, const Blob& b, bool* empty) {
    if (empty) *empty = false;
    if (b.size() < sizeof(uint64_t)) return nullptr;
    uint64_t sum;
    std::memcpy(&sum, b.data() + b.size() - sizeof sum, sizeof sum);
    if (sum != CacheChecksum(b.data(), b.size() - sizeof sum)) return nullptr;
    Reader r{b};
    char magic[8];
    uint32_t format = 0, version = 0;
    uint64_t fileKey = 0;
    uint8_t hasMesh = 0;
    r.Get(magic, sizeof magic);
    r.Value(format);
    r.Value(version);
    r.Value(fileKey);
    r.Value(hasMesh);
    if (!r.ok || std::memcmp(magic, kMagic, sizeof magic) != 0 || format != kFormat ||
        version != static_cast<uint32_t>(DT_NAVMESH_VERSION) || fileKey != key)
        return nullptr;
    if (!hasMesh) {
        if (empty) *empty = r.at + sizeof sum == b.size();
        return nullptr;
    }
    dtNavMeshParams p{};
    uint32_t tiles = 0;
    r.Get(p.orig, sizeof p.orig);
    r.Value(p.tileWidth);
    r.Value(p.tileHeight);
    r.Value(p.maxTiles);
    r.Value(p.maxPolys);
    r.Value(tiles);
    if (!r.ok || p.maxTiles <= 0 || tiles > static_cast<uint32_t>(p.maxTiles)) return nullptr;
    NavMeshPtr mesh(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(&p))) return nullptr;
    for (uint32_t i = 0; i < tiles; ++i) {
        uint32_t size = 0;
        // The size is held against the bytes left before anything is allocated, so a wrong one
        // cannot ask for more memory than the blob holds.
        if (!r.Value(size) || size < sizeof(dtMeshHeader) || b.size() - r.at < size) return nullptr;
        // It has to come from Detour's allocator, because the mesh frees it once addTile succeeds.
        // On failure it is still ours; tiles added earlier go with the mesh.
        auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
        if (!data) return nullptr;
        r.Get(data, size);
        // Detour checks the tile's own header (magic, version) and rebuilds its links.
        if (dtStatusFailed(mesh->addTile(data, static_cast<int>(size), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            return nullptr;
        }
    }
    if (r.at + sizeof sum != b.size()) return nullptr;
    return mesh;
}

// True with a null mesh means the scene is known to have nothing walkable; false means the mesh
// has to be built.
bool NavMeshCache::Find(uint64_t key, SharedMesh& out) {
    Memory& m = Mem();
    std::shared_ptr<const Blob> blob;
    std::filesystem::path folder;
    {
        std::lock_guard l(m.m);
        for (auto& e : m.entries)
            if (e.key == key) {
                blob = e.blob;
                out = e.mesh;
            }
        folder = m.folder;
    }
    if (blob) {
        ++m.counts.memoryHits;
        if (out) return true;
        // Read back without the lock, since this can take long. The shared blob stays alive even
        // if its entry is dropped meanwhile, which is also why the entry is searched for again
        // afterwards. If another thread has filled it by then, its mesh stays.
        out = Deserialise(key, *blob);
        std::lock_guard l(m.m);
        for (auto& e : m.entries)
            if (e.key == key && e.blob == blob && !e.mesh) e.mesh = out;
        return true;
    }
    if (folder.empty()) return false;
    const std::filesystem::path file = FileOf(key);
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // The file was opened at its end, so the position is its size; a failed query gives -1 and is
    // taken as 0. A failed read empties the bytes, which Deserialise then rejects as too short.
    auto bytes = std::make_shared<Blob>(static_cast<size_t>(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size())))
        bytes->clear();
    bool empty = false;
    out = Deserialise(key, *bytes, &empty);
    if (!out && !empty) {
        ++m.counts.damaged;
        Debug::LogWarning("Navigation cache file " + file.string() +
                          " is damaged or belongs to another build; the mesh is built again");
        return false;
    }
    ++m.counts.fileHits;
    std::lock_guard l(m.m);
    Remember(m, key, std::move(bytes), out);
    return true;
}

// Only the bytes are kept, not the caller's mesh, so the next Find makes its own copy from them. A
// null mesh is stored as well, which saves building an empty scene again. A failed file write is
// logged, and the entry in memory still serves this run.
void NavMeshCache::Store(uint64_t key, const dtNavMesh* mesh) {
    Memory& m = Mem();
    ++m.counts.builds;
    auto blob = Serialise(key, mesh);
    std::filesystem::path folder;
    {
        std::lock_guard l(m.m);
        Remember(m, key, blob);
        folder = m.folder;
    }
    if (folder.empty()) return;
    std::string error;
    if (!WriteCacheFile(FileOf(key), *blob, error))
        Debug::LogWarning("Navigation cache file " + FileOf(key).string() + " could not be written (" +
                          error + "); the mesh is built again next run");
}

}  // namespace hp
